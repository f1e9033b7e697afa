// The kernel for processors with AVX2 (x86-64 builds with GCC or clang): the
// steps of scan_kernels.h 32 bytes at a time.
#pragma once

#include <cstdint>

#include "marked_runs.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PTX_HAVE_AVX2_KERNEL 1

namespace ptx::filter {

bool avx2Supported();
void copyKeepingCRAvx2(const uint8_t*& src, const uint8_t* srcEnd, uint8_t*& lpBuf, const uint8_t* lpEnd);
uint16_t convertAvx2(uint8_t* block, uint16_t count, const uint8_t* table);
// The eight instances of the marked pass, indexed by markedPassIndex.
extern const MarkedPass markedPassesAvx2[8];

}  // namespace ptx::filter
#endif
