// The AVX-512 kernel: the marked pass's scan 32 bytes at a time, its stops
// found as a bit mask and the bytes before the first one stored under it.
#include "avx512_kernels.h"

#if defined(PTX_HAVE_AVX512_KERNEL)

#include <immintrin.h>

#include <cstddef>

#include "byte_codes.h"
#include "marked_pass.h"
#include "plain_runs.h"

namespace ptx::filter {
namespace {

using namespace bytes;



// As the AVX2 scan: 32 bytes at a time while 32 bytes of the buffer and 40
// of the block remain; where spaces matter the first of runStop spaces in a
// row stops it; then the narrow scan takes the rest.
struct MarkedScanAvx512 {
    template <class M>
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,bmi2"))) static void copy(const uint8_t*& srcRef, const uint8_t* srcEnd, uint8_t*& lpBufRef,
                                       const uint8_t* lpEnd, int runStop) {
        const uint8_t* src = srcRef;
        uint8_t* lpBuf = lpBufRef;
        const __m256i lf = _mm256_set1_epi8(LF);
        const __m256i cr = _mm256_set1_epi8(CR);
        const __m256i tab = _mm256_set1_epi8(TAB);
        const __m256i sp = _mm256_set1_epi8(SP);
        const __m256i lt = _mm256_set1_epi8(LT);
        constexpr std::ptrdiff_t kLook = M::spacesMatter ? 32 + marked::kLongestPlainRun + 1 : 32;
        while (srcEnd - src >= kLook && lpEnd - lpBuf >= 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
            uint32_t hit = _mm256_cmpeq_epi8_mask(bytes, lf);
            if constexpr (M::kStops[CR]) hit |= _mm256_cmpeq_epi8_mask(bytes, cr);
            if constexpr (M::kStops[TAB]) hit |= _mm256_cmpeq_epi8_mask(bytes, tab);
            if constexpr (M::spacesMatter) {
                const __m256i later = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8));
                const uint64_t spaces = static_cast<uint64_t>(_mm256_cmpeq_epi8_mask(bytes, sp)) |
                                        static_cast<uint64_t>(_mm256_cmpeq_epi8_mask(later, sp)) << 8;
                hit |= marked::runStarts(spaces, runStop);
            }
            // A '<' anywhere in the vector still has more than kTagReach
            // bytes of room behind it.
            if (lpEnd - lpBuf <= kTagReach + 31) hit |= _mm256_cmpeq_epi8_mask(bytes, lt);
            if (hit == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(lpBuf), bytes);
                src += 32;
                lpBuf += 32;
                continue;
            }
            const unsigned before = static_cast<unsigned>(__builtin_ctz(hit));
            _mm256_mask_storeu_epi8(lpBuf, _bzhi_u32(~0u, before), bytes);
            srcRef = src + before;
            lpBufRef = lpBuf + before;
            return;
        }
        srcRef = src;
        lpBufRef = lpBuf;
        marked::NarrowScan::copy<M>(srcRef, srcEnd, lpBufRef, lpEnd, runStop);
    }
};

template <bool judgeCR, bool counted, bool spaceTabs>
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,bmi2"), flatten)) uint8_t* markedAvx512(
    ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    return marked::markedPass<marked::Marks<judgeCR, counted, spaceTabs>, MarkedScanAvx512>(pState, lpBuf,
                                                                                            lpEnd);
}

}  // namespace

// Indexed as markedPassIndex numbers the option sets.
extern const MarkedPass markedPassesAvx512[8] = {
    markedAvx512<false, false, false>, markedAvx512<true, false, false>, markedAvx512<false, true, false>,
    markedAvx512<true, true, false>,   markedAvx512<false, false, true>, markedAvx512<true, false, true>,
    markedAvx512<false, true, true>,   markedAvx512<true, true, true>,
};

bool avx512Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
}

}  // namespace ptx::filter

#endif
