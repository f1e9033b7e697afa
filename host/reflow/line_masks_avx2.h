// The line masks with AVX2: 32 columns a step, ASCII classified by its
// ranges and its signs looked up by nibble, the few other bytes by their
// classes one at a time.
#pragma once

#include "reflow/line_masks.h"

namespace ptx::host::reflow {

bool line_masks_avx2_supported();
bool line_masks_avx2(const uint8_t* p, std::size_t n, const ByteClasses& classes, LineMasks& m);

}  // namespace ptx::host::reflow
