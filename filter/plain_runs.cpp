// The text loop's common case, made fast: the bytes that need no decision go
// from the block to the host's buffer many at a time.
#include "plain_runs.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PTX_HAVE_AVX2_SCAN 1
#endif

#include "character_source_inline.h"
#include "marked_runs.h"

namespace ptx::filter {
namespace {

constexpr uint8_t LF = 10;
constexpr uint8_t CR = 13;
constexpr uint8_t LT = '<';

// Bytes at which the pass must look with every option off: LF (dropped) and
// '<' (the tag rule near the end of the buffer).
constexpr std::array<bool, 256> makeStops() {
    std::array<bool, 256> stops{};
    stops[LF] = true;
    stops[LT] = true;
    return stops;
}
constexpr auto kStops = makeStops();

// Copies n bytes, n below 16, in at most two overlapping moves each way.
inline void copyShort(uint8_t* dst, const uint8_t* src, int n) {
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else {
        for (int i = 0; i < n; ++i) dst[i] = src[i];
    }
}

// Non-zero when some byte of word equals value; the lowest set bit marks the
// first such byte exactly (bits above it may be set by the borrow).
constexpr uint64_t hasByte(uint64_t word, uint8_t value) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const uint64_t x = word ^ (kOnes * value);
    return (x - kOnes) & ~x & kHighs;
}

#if defined(PTX_HAVE_AVX2_SCAN)
bool haveAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool wideScan = haveAvx2();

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
template <bool judgeCR>
__attribute__((target("avx2"))) void scanWide(const uint8_t*& srcRef, const uint8_t* srcEnd, uint8_t*& lpBufRef,
                                              const uint8_t* lpEnd) {
    const uint8_t* src = srcRef;
    uint8_t* lpBuf = lpBufRef;
    const __m256i lf = _mm256_set1_epi8(LF);
    const __m256i lt = _mm256_set1_epi8(LT);
    const __m256i cr = _mm256_set1_epi8(CR);
    while (srcEnd - src >= 32 && lpEnd - lpBuf >= 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        __m256i hit = _mm256_cmpeq_epi8(bytes, lf);
        if constexpr (judgeCR) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(bytes, cr));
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
#else
constexpr bool wideScan = false;
#endif

// Off, the text loop takes every character itself (tests hold the passes to
// it).
bool plainRuns = true;

// With every option off nothing reads tabsThisLine, and the run bookkeeping
// (bTwoSpaces, bThreeSpaces) only feeds it, so the pass is a copy that drops
// LFs: the text is the same, the bookkeeping is not kept.
template <bool judgeCR>
uint8_t* copyUncountedRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    const uint8_t* const start = ptx::filter::fileBufCursor(pState);
    const uint8_t* src = start;
    const uint8_t* const srcEnd = start + pState->fileBufCnt;

    for (;;) {
#if defined(PTX_HAVE_AVX2_SCAN)
        if (wideScan) scanWide<judgeCR>(src, srcEnd, lpBuf, lpEnd);
#endif
#if defined(__SSE2__)
        // Sixteen bytes at a time; the first marked byte needs a look, and
        // only the bytes before it are copied.
        if (srcEnd - src >= 16 && lpEnd - lpBuf >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(LF)),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8(LT)));
            if constexpr (judgeCR) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(CR)));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
            if (mask == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(lpBuf), bytes);
                src += 16;
                lpBuf += 16;
                continue;
            }
            const int before = __builtin_ctz(mask);
            copyShort(lpBuf, src, before);
            src += before;
            lpBuf += before;
        } else
#endif
        if (srcEnd - src >= 8 && lpEnd - lpBuf >= 8) {
            // Eight bytes at a time; the lowest marked byte of a word is the
            // first that needs a look.
            uint64_t word;
            std::memcpy(&word, src, sizeof word);
            uint64_t found = hasByte(word, LF) | hasByte(word, LT);
            if constexpr (judgeCR) found |= hasByte(word, CR);
            if (found == 0) {
                std::memcpy(lpBuf, &word, sizeof word);
                src += 8;
                lpBuf += 8;
                continue;
            }
            const int before = __builtin_ctzll(found) >> 3;
            copyShort(lpBuf, src, before);
            src += before;
            lpBuf += before;
        } else {
            while (src < srcEnd && lpBuf < lpEnd && !kStops[*src] && !(judgeCR && *src == CR)) *lpBuf++ = *src++;
            if (src == srcEnd || lpBuf == lpEnd) break;
        }
        // At a byte that needs a look.
        const uint8_t ch = *src;
        if (ch == LF) {
            ++src;
        } else if (ch == LT && lpEnd - lpBuf > kTagReach) {
            *lpBuf++ = LT;
            ++src;
        } else {
            break;  // a CR to judge or a tag near the end
        }
        if (src == srcEnd || lpBuf == lpEnd) break;
    }
    // Every byte taken was copied or dropped (LF): the
    // last of them is the last character handled.
    const auto taken = static_cast<uint16_t>(src - start);
    if (taken > 0) pState->lastChar = src[-1];
    pState->pFileBuf = static_cast<uint16_t>(pState->pFileBuf + taken);
    pState->fileBufCnt = static_cast<int16_t>(pState->fileBufCnt - taken);
    return lpBuf;
}

}  // namespace

bool setPlainRuns(bool on) {
    const bool was = plainRuns;
    plainRuns = on;
    return was;
}

bool setWideScan(bool on) {
#if defined(PTX_HAVE_AVX2_SCAN)
    const bool was = wideScan;
    wideScan = on && haveAvx2();
    return was;
#else
    (void)on;
    return false;
#endif
}

// Kept out of line, so that the loop's own variables do not crowd the
// pass's registers.
[[gnu::noinline]] uint8_t* copyPlainRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    if (!plainRuns) return lpBuf;
    if (pState->bStripCR || pState->bTablesLists || pState->bSpacesWithTab) {
        return copyMarkedRun(pState, lpBuf, lpEnd, wideScan);
    }
    return copyUncountedRun<false>(pState, lpBuf, lpEnd);
}

}  // namespace ptx::filter
