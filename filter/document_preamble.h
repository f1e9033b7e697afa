// The document preamble, one token per call before any text.
#pragma once

#include "filter.h"

// The one face of monospaced import: Courier, ANSI character set, modern
// family.
extern const FaceNameEntry psFaceTable[1];

// Writes the preamble token that doInit names at lpBuf, moves doInit on and
// returns the token's code. Called only while a preamble token is pending.
_IMPTOKEN_T SendDocTokens(ImportState* pState, uint8_t* lpBuf);
