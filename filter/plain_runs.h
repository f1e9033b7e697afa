// The text loop's common case: runs of bytes that need no decision, taken
// from the block straight into the host's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter.h"

namespace ptx::filter {

// How close to the end of the buffer a '<' must come before its tag is
// looked for: a tag is at most 32 bytes, so with more room any tag fits.
inline constexpr std::ptrdiff_t kTagReach = 32;

// With no spaces pending, handles the bytes from pFileBuf on exactly as the
// text loop would handle them one by one, for as long as none needs the full
// loop, the block lasts and the buffer has room before lpEnd: with every
// option off here, else by copyMarkedRun. Returns the new write position.
uint8_t* copyPlainRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd);

// Whether the text loop takes runs in bulk at all. Off, it is the
// character-by-character loop alone, which tests hold the passes to.
// Returns the setting before.
bool setPlainRuns(bool on);

}  // namespace ptx::filter
