// The line-end view's expansion for processors with AVX2 (x86-64 builds with
// GCC or clang): 32 file bytes a step, taken whole when they hold no lone
// LF, else 8 at a time through a byte shuffle chosen by their lone LFs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lf_expand.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PTX_HAVE_LF_EXPAND_AVX2 1

namespace ptx::plat {

bool lf_expand_avx2_supported();
LfExpanded lf_expand_avx2(const uint8_t* raw, std::size_t avail, uint8_t* out, std::size_t room,
                          bool afterCr);
std::size_t lf_lone_count_avx2(const uint8_t* raw, std::size_t n, bool afterCr);

}  // namespace ptx::plat
#endif
