// The kernel for processors with AVX-512 (byte and 256-bit forms, x86-64
// builds with GCC or clang): the marked pass's scan with byte-masked
// stores, which write the bytes before a stop and nothing else without
// reading the buffer; the other steps are the AVX2 kernel's.
#pragma once

#include <cstdint>

#include "avx2_kernels.h"
#include "marked_runs.h"

#if defined(PTX_HAVE_AVX2_KERNEL)
#define PTX_HAVE_AVX512_KERNEL 1

namespace ptx::filter {

bool avx512Supported();
// The eight instances of the marked pass, indexed by markedPassIndex.
extern const MarkedPass markedPassesAvx512[8];

}  // namespace ptx::filter
#endif
