// The kernel for processors with AVX2, BMI1, BMI2 and POPCNT (x86-64 builds
// with GCC or clang): the marked pass judges 64 bytes at a time from bit
// masks, as the AVX-512 VBMI2 kernel does, and writes what they become eight
// bytes at a time with a bit extract; the other steps are the AVX2 kernel's.
#pragma once

#include <cstdint>

#include "avx2_kernels.h"
#include "marked_runs.h"

#if defined(PTX_HAVE_AVX2_KERNEL)
#define PTX_HAVE_AVX2BMI2_KERNEL 1

namespace ptx::filter {

// AVX2 with BMI1, BMI2 and POPCNT, where the bit extract is fast (not on
// the AMD processors before Zen 3, where it is microcoded).
bool avx2Bmi2Supported();
// The eight instances of the marked pass, indexed by markedPassIndex.
extern const MarkedPass markedPassesAvx2Bmi2[8];

}  // namespace ptx::filter
#endif
