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
// loop (a CR when line ends are judged, a run of spaces that cannot be
// written whole, a '<' near the end of the buffer), the block lasts and the
// buffer has room before lpEnd. Returns the new write position.
uint8_t* copyPlainRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd);

}  // namespace ptx::filter
