// What the line-break policy tells the text loop besides the bytes it wrote.
#pragma once

#include <cstdint>

#include "filter.h"

namespace ptx::filter {

// ProcessCR's count when a read failed while the CR was being decided: the
// decision would have been made on the failure rather than on the text, so
// the CR and what was looked at after it are given back, nothing is written,
// and the loop ends the call; the next call decides the CR afresh.
inline constexpr int16_t kCrUndecided = -1;

// True when the character source's last read failed (not the end of the file).
inline bool readFailed(const ImportState* pState) {
    return pState->fError != 0 && pState->fError != FM_EOF;
}

}  // namespace ptx::filter
