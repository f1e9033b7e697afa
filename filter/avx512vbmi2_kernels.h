// The kernel for processors with AVX-512 VBMI and VBMI2 (x86-64 builds with GCC or
// clang): the marked pass decides 64 bytes at a time from bit masks, every
// CR of them included, and writes what they become with one compress and
// one masked store; with every option off the LFs are compressed out in the
// same way; the block conversion looks up 64 bytes with one permute.
#pragma once

#include <cstdint>

#include "avx2_kernels.h"
#include "marked_runs.h"

#if defined(PTX_HAVE_AVX2_KERNEL)
#define PTX_HAVE_AVX512VBMI2_KERNEL 1

namespace ptx::filter {

bool avx512Vbmi2Supported();
void copyKeepingCRVbmi2(const uint8_t*& src, const uint8_t* srcEnd, uint8_t*& lpBuf, const uint8_t* lpEnd);
uint16_t convertVbmi2(uint8_t* block, uint16_t count, const uint8_t* table);
// The eight instances of the marked pass, indexed by markedPassIndex.
extern const MarkedPass markedPassesAvx512Vbmi2[8];

}  // namespace ptx::filter
#endif
