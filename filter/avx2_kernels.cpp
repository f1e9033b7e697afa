// The AVX2 kernel: the plain-text copy, the marked pass's scan and the block
// conversion 32 bytes at a time.
#include "avx2_kernels.h"

#if defined(PTX_HAVE_AVX2_KERNEL)

#include <immintrin.h>

#include <cstddef>

#include "byte_codes.h"
#include "avx2_marked_scan.h"
#include "marked_pass.h"
#include "plain_runs.h"

namespace ptx::filter {
namespace {

using namespace bytes;

// 32 bytes of 0xFF, then 32 of zero: the 32 bytes from kPrefixMask + 32 - n
// select the first n bytes of a vector.
alignas(64) constexpr uint8_t kPrefixMask[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// The uncounted pass 32 bytes at a time, for as long as 32 bytes of the
// block and of the buffer remain: copies the bytes that need no look, drops
// LFs, and copies a '<' while the buffer has room for any tag after it.
// Stops in front of any other byte that needs a look. The bytes before such
// a byte are written exactly (merged with what the buffer held), so that
// nothing past the text ever changes.
__attribute__((target("avx2"))) void copyWide(const uint8_t*& srcRef, const uint8_t* srcEnd, uint8_t*& lpBufRef,
                                              const uint8_t* lpEnd) {
    const uint8_t* src = srcRef;
    uint8_t* lpBuf = lpBufRef;
    const __m256i lf = _mm256_set1_epi8(LF);
    const __m256i lt = _mm256_set1_epi8(LT);
    while (srcEnd - src >= 32 && lpEnd - lpBuf >= 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        __m256i hit = _mm256_cmpeq_epi8(bytes, lf);
        // A '<' anywhere in the vector still has more than kTagReach bytes
        // of room behind it.
        if (lpEnd - lpBuf <= kTagReach + 31) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(bytes, lt));
        const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit));
        if (mask == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lpBuf), bytes);
            src += 32;
            lpBuf += 32;
            continue;
        }
        const int before = __builtin_ctz(mask);
        const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPrefixMask + 32 - before));
        const __m256i held = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lpBuf));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lpBuf),
                            _mm256_or_si256(_mm256_and_si256(keep, bytes), _mm256_andnot_si256(keep, held)));
        src += before;
        lpBuf += before;
        if (*src != LF) break;
        ++src;
    }
    srcRef = src;
    lpBufRef = lpBuf;
}

template <bool judgeCR, bool counted, bool spaceTabs>
__attribute__((target("avx2"), flatten)) uint8_t* markedAvx2(ImportState* pState, uint8_t* lpBuf,
                                                             uint8_t* lpEnd) {
    return marked::markedPass<marked::Marks<judgeCR, counted, spaceTabs>, marked::MarkedScanAvx2>(pState, lpBuf, lpEnd);
}

}  // namespace

// Indexed as markedPassIndex numbers the option sets.
extern const MarkedPass markedPassesAvx2[8] = {
    markedAvx2<false, false, false>, markedAvx2<true, false, false>, markedAvx2<false, true, false>,
    markedAvx2<true, true, false>,   markedAvx2<false, false, true>, markedAvx2<true, false, true>,
    markedAvx2<false, true, true>,   markedAvx2<true, true, true>,
};


bool avx2Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void copyKeepingCRAvx2(const uint8_t*& src, const uint8_t* srcEnd, uint8_t*& lpBuf, const uint8_t* lpEnd) {
    copyWide(src, srcEnd, lpBuf, lpEnd);
}


// Converts the 32-byte pieces of block[0, count) with AVX2 and returns how
// many bytes it converted. A byte above 127 is looked up by its low nibble
// in the sixteen table entries of its high nibble: for row r, the byte minus
// 128 + 16 r lies in 0..15 exactly for that row's bytes, and a saturating add
// of 0x70 sends every other byte to 0x80 or more, which the shuffle turns
// into zero. Bytes below 128 stay as they are (the caller checked that the
// table leaves them so).
__attribute__((target("avx2"))) uint16_t convertAvx2(uint8_t* block, uint16_t count, const uint8_t* table) {
    __m256i rows[8];
    for (int r = 0; r < 8; ++r) {
        rows[r] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 128 + 16 * r)));
    }
    const __m256i sixteen = _mm256_set1_epi8(16);
    const __m256i toRow = _mm256_set1_epi8(0x70);
    const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
    const uint16_t wide = static_cast<uint16_t>(count & ~31u);
    // A block of ASCII is left as it is. Otherwise every piece is converted,
    // whether it holds a byte above 127 or not: in text where such bytes
    // are common but not dense, a test per piece is mispredicted so often
    // that it costs more than the conversion it saves.
    __m256i any = _mm256_setzero_si256();
    for (uint16_t i = 0; i < wide; i = static_cast<uint16_t>(i + 32)) {
        any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i)));
    }
    if (_mm256_movemask_epi8(any) == 0) return wide;
    uint16_t i = 0;
    for (; i < wide; i = static_cast<uint16_t>(i + 32)) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i));
        __m256i x = _mm256_sub_epi8(bytes, high);
        __m256i mapped = _mm256_setzero_si256();
        for (int r = 0; r < 8; ++r) {
            mapped = _mm256_or_si256(mapped, _mm256_shuffle_epi8(rows[r], _mm256_adds_epu8(x, toRow)));
            x = _mm256_sub_epi8(x, sixteen);
        }
        // Bytes below 128 looked up nothing and keep their value.
        const __m256i ascii = _mm256_andnot_si256(_mm256_cmpgt_epi8(_mm256_setzero_si256(), bytes), bytes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i), _mm256_or_si256(mapped, ascii));
    }
    return i;
}

}  // namespace ptx::filter

#endif
