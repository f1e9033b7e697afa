// The line-end view's expansion for processors with AVX2 and BMI2 (x86-64
// builds with GCC or clang): 64 file bytes a step, stored whole, with each
// lone LF's CR written in and the bytes after it moved up one place.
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
