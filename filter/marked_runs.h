// The text loop's common case under the options that look at the text: the
// bytes between those that an option must look at go from the block to the
// host's buffer many at a time, and the looks themselves (a CR and its
// look-ahead, a run of spaces, a counted tab) are made on the block's bytes
// in the same pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter.h"

namespace ptx::filter {

// With no spaces pending and at least one of "Remove extra carriage
// returns", "Keep tables, lists and indents as is" and "Replace spaces with
// a tab" on: handles the bytes from pFileBuf on exactly as the text loop
// would handle them one by one, and leaves lastChar, the run flags,
// tabsThisLine and bKeptLastCR as the loop would leave them (without "Keep
// tables" nothing reads tabsThisLine or the run flags, and spaces written
// as spaces are not counted into them). Stops at the end of the block, when
// the buffer is full, and before any byte whose handling needs the loop: a
// CR whose look-ahead leaves the block, a run of spaces to become a tab that
// reaches the block's end or does not fit, a '<' near the end of the buffer.
// Returns the new write position. Runs the active kernel's instance (see
// scan_kernels.h); every instance gives the same result.
uint8_t* copyMarkedRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd);

// One instance of the pass for one option set, and which of a kernel's eight
// serves the options of pState: "Remove extra carriage returns" adds 1,
// "Keep tables" 2, "Replace spaces with a tab" 4.
using MarkedPass = uint8_t* (*)(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd);
std::size_t markedPassIndex(const ImportState* pState);

}  // namespace ptx::filter
