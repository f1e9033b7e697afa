// The line masks with AVX-512 (BW and VBMI): 64 columns a step, each byte's
// class looked up in one permute.
#pragma once

#include "reflow/line_masks.h"

namespace ptx::host::reflow {

bool line_masks_avx512_supported();
bool line_masks_avx512(const uint8_t* p, std::size_t n, const ByteClasses& classes, LineMasks& m);

}  // namespace ptx::host::reflow
