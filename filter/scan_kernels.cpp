// The list of kernels and the one in use, chosen once from what the
// processor supports.
#include "scan_kernels.h"

#include "avx2_kernels.h"
#include "avx2bmi2_kernels.h"
#include "avx512_kernels.h"
#include "avx512vbmi2_kernels.h"

namespace ptx::filter {
namespace {

// Picks the first listed kernel that the processor supports during static initialization and keeps
// it in one module-wide pointer, which the copy passes read through activeScanKernel. A swap
// returns the former kernel, so the caller can put it back.
bool always() { return true; }

// Order is preference: the first supported entry wins. The last accepts every processor, and its
// null passes make the callers use their own code.
const ScanKernel kKernels[] = {
#if defined(PTX_HAVE_AVX512VBMI2_KERNEL)
    {"avx512vbmi2", avx512Vbmi2Supported, copyKeepingCRVbmi2, convertVbmi2, markedPassesAvx512Vbmi2},
#endif
#if defined(PTX_HAVE_AVX512_KERNEL)
    {"avx512", avx512Supported, copyKeepingCRAvx2, convertAvx2, markedPassesAvx512},
#endif
#if defined(PTX_HAVE_AVX2BMI2_KERNEL)
    {"avx2bmi2", avx2Bmi2Supported, copyKeepingCRAvx2, convertAvx2, markedPassesAvx2Bmi2},
#endif
#if defined(PTX_HAVE_AVX2_KERNEL)
    {"avx2", avx2Supported, copyKeepingCRAvx2, convertAvx2, markedPassesAvx2},
#endif
    {"narrow", always, nullptr, nullptr, nullptr},
};

const ScanKernel* widestSupported() {
    for (const ScanKernel& kernel : kKernels) {
        if (kernel.supported()) return &kernel;
    }
    return &kKernels[sizeof kKernels / sizeof kKernels[0] - 1];
}

const ScanKernel* gActive = widestSupported();

}  // namespace

std::span<const ScanKernel> scanKernels() { return kKernels; }

const ScanKernel& activeScanKernel() { return *gActive; }

// Stores the address, not a copy, so kernel must outlive its use.
const ScanKernel& useScanKernel(const ScanKernel& kernel) {
    const ScanKernel& was = *gActive;
    gActive = &kernel;
    return was;
}

}  // namespace ptx::filter
