// The marked pass's scan of the plain bytes 32 at a time with AVX2, for the
// kernels that have AVX2: the bytes up to the first that needs a look are
// copied, and the narrow scan takes what is left at the end of the block or
// of the buffer.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_codes.h"
#include "marked_pass.h"
#include "plain_runs.h"

namespace ptx::filter::marked {

// Copies n bytes, n below 32, in at most two overlapping moves of one width,
// all of them loads from the block and stores to the buffer: the buffer is
// never read, so a store just made never has to be waited for, and nothing
// past the n bytes is written.
__attribute__((target("avx2"))) inline void copyPrefix(uint8_t* dst, const uint8_t* src, int n) {
    if (n >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), z);
    } else if (n >= 8) {
        uint64_t a, z;
        std::memcpy(&a, src, 8);
        std::memcpy(&z, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &z, 8);
    } else if (n >= 4) {
        uint32_t a, z;
        std::memcpy(&a, src, 4);
        std::memcpy(&z, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &z, 4);
    } else if (n > 0) {
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    }
}

// The marked pass's scan 32 bytes at a time while 32 bytes of the buffer
// and 40 of the block remain (the last 8 show where a run of spaces the 32
// end in goes on). Where spaces matter the first of runStop spaces in a row
// stops it (runStarts); a shorter run is copied. Then the narrow
// scan takes the rest.
struct MarkedScanAvx2 {
template <class M>
__attribute__((target("avx2"))) static void copy(const uint8_t*& srcRef, const uint8_t* srcEnd,
                                                 uint8_t*& lpBufRef, const uint8_t* lpEnd,
                                                 int runStop) {
    using namespace bytes;
    const uint8_t* src = srcRef;
    uint8_t* lpBuf = lpBufRef;
    const __m256i lf = _mm256_set1_epi8(LF);
    const __m256i cr = _mm256_set1_epi8(CR);
    const __m256i tab = _mm256_set1_epi8(TAB);
    const __m256i sp = _mm256_set1_epi8(SP);
    const __m256i lt = _mm256_set1_epi8(LT);
    constexpr std::ptrdiff_t kLook = M::spacesMatter ? 32 + kLongestPlainRun + 1 : 32;
    while (srcEnd - src >= kLook && lpEnd - lpBuf >= 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        __m256i hit = _mm256_cmpeq_epi8(bytes, lf);
        uint32_t spaceStops = 0;
        if constexpr (M::kStops[CR]) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(bytes, cr));
        if constexpr (M::kStops[TAB]) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(bytes, tab));
        if constexpr (M::spacesMatter) {
            const __m256i later = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8));
            const uint64_t spaces =
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, sp))) |
                static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(later, sp)))) << 8;
            spaceStops = runStarts(spaces, runStop);
        }
        // A '<' anywhere in the vector still has more than kTagReach bytes
        // of room behind it.
        if (lpEnd - lpBuf <= kTagReach + 31) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(bytes, lt));
        auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit));
        if constexpr (M::spacesMatter) mask |= spaceStops;
        if (mask == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lpBuf), bytes);
            src += 32;
            lpBuf += 32;
            continue;
        }
        const int before = __builtin_ctz(mask);
        copyPrefix(lpBuf, src, before);
        srcRef = src + before;
        lpBufRef = lpBuf + before;
        return;
    }
    srcRef = src;
    lpBufRef = lpBuf;
    NarrowScan::copy<M>(srcRef, srcEnd, lpBufRef, lpEnd, runStop);
}
};

}  // namespace ptx::filter::marked
