// The line-end view's expansion for processors with AVX-512 and its byte
// expansion (VBMI2), x86-64 builds with GCC or clang: 64 file bytes a step
// while the room surely holds them, then up to 32, each lone LF's CR put in
// by one expanding move per 32 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lf_expand.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PTX_HAVE_LF_EXPAND_AVX512 1

namespace ptx::plat {

bool lf_expand_avx512_supported();
LfExpanded lf_expand_avx512(const uint8_t* raw, std::size_t avail, uint8_t* out, std::size_t room,
                            bool afterCr);
std::size_t lf_lone_count_avx512(const uint8_t* raw, std::size_t n, bool afterCr);

}  // namespace ptx::plat
#endif
