// The line-break policy: for each CR of the file, whether the host gets the
// CR, a space or nothing.
#pragma once

#include <cstdint>

#include "filter.h"
#include "live_imports.h"

// The specified decision of one CR taken by the text loop: writes 0 or 1
// byte at lpBuf and stores that number in *bufUpd. The characters after the
// CR may be consumed. A look-ahead that fails to read counts as the end of
// the file.
void ProcessCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd);
// The decision for a CR that no earlier rule let through.
void SaveOrStripCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd);
// Writes a CR at lpBuf.
void KeepCR(ImportState* pState, uint8_t* lpBuf);

namespace ptx::filter {

// What became of a CR that a live import's loop handed to the policy.
enum class CrDecision : uint8_t {
    Decided,    // *bufUpd bytes, 0 or 1, were written in its place
    GivenBack,  // a read failed while it was being decided, see below
};

// ProcessCR for a live import, which decides a CR on the text after it and
// never on a passing fault:
// - a look-ahead that fails to read gives the CR and whatever was looked at
//   after it back to the character source; nothing is written, nothing of
//   the import's state changes, and the loop ends the call. The next call
//   takes the CR again and decides it afresh.
// - a read that fails among the blanks a joined line end skips leaves
//   carried.blanksPending set: the next call skips the rest of them first.
CrDecision processCRLive(ImportState* pState, CarriedState& carried, uint8_t* lpBuf, int16_t* bufUpd);

}  // namespace ptx::filter
