// The text token builder: the body of GetTextImportToken once the preamble
// is sent, one IT_STRING (or IT_ERROR, IT_END_OF_FILE) per call.
#pragma once

#include <cstdint>

#include "filter.h"
#include "live_imports.h"

// Writes the pending spaces *nbrSpaces at lpBuf, as one TAB when they reach
// the threshold, else as spaces while they fit before lpEnd; *bufUpd is the
// number of bytes written, *nbrSpaces what is left.
void SpacesToTab(ImportState* pState, int16_t* nbrSpaces, uint8_t* lpBuf, uint8_t* lpEnd, int16_t* bufUpd);
// 1 when the tag that begins with the '<' just taken would not fit before
// lpEnd, 0 when it fits or there is no tag.
uint16_t CheckBufTag(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd);

namespace ptx::filter {

// One call's text: fills lpBuffer with converted text, going on from what
// carried holds, and returns the call's token.
_IMPTOKEN_T textImportLoop(ImportState* pState, CarriedState& carried, uint8_t* lpBuffer, uint16_t bufSize);

}  // namespace ptx::filter
