// The text loop under its options, made fast: between the bytes that an
// option must look at, the block goes to the host's buffer a vector at a
// time; a single space is such a byte for no option, a run of two or more
// is one only while spaces are turned into tabs or counted.
#include "marked_runs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PTX_HAVE_AVX2_MARKED_SCAN 1
#endif

#include "character_source_inline.h"
#include "line_end_in_block.h"
#include "loop_bookkeeping.h"
#include "plain_runs.h"

namespace ptx::filter {
namespace {

constexpr uint8_t TAB = 9;
constexpr uint8_t LF = 10;
constexpr uint8_t CR = 13;
constexpr uint8_t SP = 32;
constexpr uint8_t LT = '<';

// What the pass looks at, by option: judgeCR ("Remove extra carriage
// returns"), counted ("Keep tables": tabs and runs of spaces are counted,
// and a CR or LF before a tab decides whether it counts), spaceTabs
// ("Replace spaces with a tab").
template <bool judgeCR, bool counted, bool spaceTabs>
struct Marks {
    static constexpr bool kJudgeCR = judgeCR;
    static constexpr bool kCounted = counted;
    static constexpr bool kSpaceTabs = spaceTabs;
    static constexpr bool spacesMatter = counted || spaceTabs;

    // The bytes the byte-at-a-time scan stops at. It stops at every space
    // while spaces matter: it cannot see whether the next one is a space.
    static constexpr std::array<bool, 256> makeStops() {
        std::array<bool, 256> stops{};
        stops[LF] = true;
        stops[LT] = true;
        stops[CR] = judgeCR || counted;
        stops[TAB] = counted;
        stops[SP] = spacesMatter;
        return stops;
    }
    static constexpr std::array<bool, 256> kStops = makeStops();
};

// A run of spaces being turned into a tab, when all of it lies in the block
// before a character that ends it: written at once as the loop would write it
// when that character comes (one TAB, or the spaces themselves), provided the
// buffer has room for all of it and one byte more, so that nothing would be
// carried. Returns the run's length, or 0 when the loop must take the run
// space by space.
inline std::ptrdiff_t writeWholeRun(int16_t threshold, const uint8_t* src, const uint8_t* srcEnd,
                                    uint8_t*& lpBuf, const uint8_t* lpEnd, LoopBookkeeping& b) {
    const uint8_t* end = src;
    while (end < srcEnd && *end == SP) ++end;
    if (end == srcEnd) return 0;  // what ends the run is in the next block
    const std::ptrdiff_t run = end - src;
    const std::ptrdiff_t room = lpEnd - lpBuf;
    if (threshold <= run) {
        if (room < 2) return 0;
        *lpBuf++ = TAB;
        b.tabsThisLine = static_cast<int16_t>(b.tabsThisLine + 1);
    } else {
        if (room <= run) return 0;
        for (std::ptrdiff_t i = 0; i < run; ++i) *lpBuf++ = SP;
    }
    b.lastChar = SP;
    return run;
}

// Spaces written as spaces while tabs are counted: as many as lie in the
// block and fit before lpEnd, each with the loop's run bookkeeping. Only the
// first spaces of a run can change the flags; from the third on they hold.
inline std::ptrdiff_t writeCountedSpaces(const uint8_t* src, const uint8_t* srcEnd, uint8_t*& lpBuf,
                                         const uint8_t* lpEnd, LoopBookkeeping& b) {
    std::ptrdiff_t n = 0;
    const std::ptrdiff_t most = std::min(srcEnd - src, lpEnd - lpBuf);
    while (n < most && src[n] == SP) {
        if (n < 3 && b.lastChar == SP && b.threeSpaces == 0) {
            if (b.twoSpaces == 1) b.threeSpaces = 1;
            else b.twoSpaces = 1;
        }
        b.lastChar = SP;
        lpBuf[n] = SP;
        ++n;
    }
    lpBuf += n;
    return n;
}

// The bookkeeping of a plain stretch of n bytes just copied: the last byte
// is the last character, and a character other than a space among them
// (every byte unless the stretch is one single space) closes a run.
inline void afterPlain(const uint8_t* from, std::ptrdiff_t n, LoopBookkeeping& b) {
    b.lastChar = from[n - 1];
    if ((b.twoSpaces | b.threeSpaces) != 0 && !(n == 1 && from[0] == SP)) afterNonSpace(b);
}

// The byte-at-a-time scan: copies bytes up to the next byte that needs a
// look, the end of the block or the end of the buffer.
template <class M>
inline void scanNarrow(const uint8_t*& src, const uint8_t* srcEnd, uint8_t*& lpBuf, const uint8_t* lpEnd) {
    while (src < srcEnd && lpBuf < lpEnd && !M::kStops[*src]) *lpBuf++ = *src++;
}

#if defined(PTX_HAVE_AVX2_MARKED_SCAN)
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

// The scan 32 bytes at a time while 32 bytes of the buffer and 33 of the
// block remain (the 33rd tells whether the 32nd byte, a space, is alone).
// A space followed by a space stops it where spaces matter; with a threshold
// below 2 every space does, since even one becomes a tab. The bytes before a
// stop are written exactly (merged with what the buffer held), so that
// nothing past the text ever changes. Then the narrow scan takes the rest.
template <class M>
__attribute__((target("avx2"))) inline void scanWide(const uint8_t*& srcRef, const uint8_t* srcEnd,
                                                     uint8_t*& lpBufRef, const uint8_t* lpEnd,
                                                     bool everySpaceStops) {
    const uint8_t* src = srcRef;
    uint8_t* lpBuf = lpBufRef;
    const __m256i lf = _mm256_set1_epi8(LF);
    const __m256i cr = _mm256_set1_epi8(CR);
    const __m256i tab = _mm256_set1_epi8(TAB);
    const __m256i sp = _mm256_set1_epi8(SP);
    const __m256i lt = _mm256_set1_epi8(LT);
    const __m256i alone = everySpaceStops ? _mm256_set1_epi8(-1) : _mm256_setzero_si256();
    constexpr std::ptrdiff_t kLook = M::spacesMatter ? 33 : 32;
    while (srcEnd - src >= kLook && lpEnd - lpBuf >= 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        __m256i hit = _mm256_cmpeq_epi8(bytes, lf);
        if constexpr (M::kStops[CR]) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(bytes, cr));
        if constexpr (M::kStops[TAB]) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(bytes, tab));
        if constexpr (M::spacesMatter) {
            const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 1));
            const __m256i pair = _mm256_or_si256(_mm256_cmpeq_epi8(after, sp), alone);
            hit = _mm256_or_si256(hit, _mm256_and_si256(_mm256_cmpeq_epi8(bytes, sp), pair));
        }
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
        copyPrefix(lpBuf, src, before);
        srcRef = src + before;
        lpBufRef = lpBuf + before;
        return;
    }
    srcRef = src;
    lpBufRef = lpBuf;
    scanNarrow<M>(srcRef, srcEnd, lpBufRef, lpEnd);
}
#endif

// The pass. `wide` picks the 32-byte scan; everything else is shared, and
// inlined into each of the two callers below.
template <class M, bool wide>
inline uint8_t* markedPass(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    const uint8_t* const start = fileBufCursor(pState);
    const uint8_t* src = start;
    const uint8_t* const srcEnd = start + pState->fileBufCnt;
    LoopBookkeeping b = loadBookkeeping(pState);
    const int16_t threshold = pState->nbrSpaces;

    while (src < srcEnd && lpBuf < lpEnd) {
        // A space that goes on a run of the loop's needs its look.
        if (!(M::spacesMatter && *src == SP && b.lastChar == SP)) {
            const uint8_t* const from = src;
#if defined(PTX_HAVE_AVX2_MARKED_SCAN)
            if constexpr (wide) scanWide<M>(src, srcEnd, lpBuf, lpEnd, M::kSpaceTabs && threshold <= 1);
            else scanNarrow<M>(src, srcEnd, lpBuf, lpEnd);
#else
            scanNarrow<M>(src, srcEnd, lpBuf, lpEnd);
#endif
            if (src != from) afterPlain(from, src - from, b);
            if (src == srcEnd || lpBuf == lpEnd) break;
        }
        switch (*src) {
        case LF:
            ++src;
            b.lastChar = LF;
            afterNonSpace(b);
            break;
        case TAB:  // counted
            if (b.lastChar != TAB && b.lastChar != CR && b.lastChar != LF) {
                b.tabsThisLine = static_cast<int16_t>(b.tabsThisLine + 1);
            }
            *lpBuf++ = TAB;
            ++src;
            b.lastChar = TAB;
            afterNonSpace(b);
            break;
        case CR:
            if constexpr (M::kJudgeCR) {
                const uint8_t* const after = decideCrInBlock(b, M::kCounted, src, srcEnd, lpBuf);
                if (!after) goto done;
                src = after;
            } else {
                *lpBuf++ = CR;
                ++src;
                b.lastChar = CR;
                afterNonSpace(b);
            }
            break;
        case LT:
            if (lpEnd - lpBuf <= kTagReach) goto done;  // the tag rule is the loop's
            *lpBuf++ = LT;
            ++src;
            b.lastChar = LT;
            afterNonSpace(b);
            break;
        case SP: {
            const std::ptrdiff_t n = M::kSpaceTabs ? writeWholeRun(threshold, src, srcEnd, lpBuf, lpEnd, b)
                                                  : writeCountedSpaces(src, srcEnd, lpBuf, lpEnd, b);
            if (n == 0) goto done;
            src += n;
            break;
        }
        default:
            goto done;  // not reached: the scans stop only at the bytes above
        }
    }
done:
    const auto taken = static_cast<uint16_t>(src - start);
    pState->pFileBuf = static_cast<uint16_t>(pState->pFileBuf + taken);
    pState->fileBufCnt = static_cast<int16_t>(pState->fileBufCnt - taken);
    storeBookkeeping(pState, b);
    return lpBuf;
}

template <bool judgeCR, bool counted, bool spaceTabs>
uint8_t* markedNarrow(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    return markedPass<Marks<judgeCR, counted, spaceTabs>, false>(pState, lpBuf, lpEnd);
}

#if defined(PTX_HAVE_AVX2_MARKED_SCAN)
template <bool judgeCR, bool counted, bool spaceTabs>
__attribute__((target("avx2"), flatten)) uint8_t* markedWide(ImportState* pState, uint8_t* lpBuf,
                                                             uint8_t* lpEnd) {
    return markedPass<Marks<judgeCR, counted, spaceTabs>, true>(pState, lpBuf, lpEnd);
}
#endif

using Pass = uint8_t* (*)(ImportState*, uint8_t*, uint8_t*);

// Indexed by judgeCR + 2 * counted + 4 * spaceTabs.
constexpr std::array<Pass, 8> kNarrow = {
    markedNarrow<false, false, false>, markedNarrow<true, false, false>, markedNarrow<false, true, false>,
    markedNarrow<true, true, false>,   markedNarrow<false, false, true>, markedNarrow<true, false, true>,
    markedNarrow<false, true, true>,   markedNarrow<true, true, true>,
};
#if defined(PTX_HAVE_AVX2_MARKED_SCAN)
constexpr std::array<Pass, 8> kWide = {
    markedWide<false, false, false>, markedWide<true, false, false>, markedWide<false, true, false>,
    markedWide<true, true, false>,   markedWide<false, false, true>, markedWide<true, false, true>,
    markedWide<false, true, true>,   markedWide<true, true, true>,
};
#endif

}  // namespace

uint8_t* copyMarkedRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd, bool wide) {
    const std::size_t pick = (pState->bStripCR ? 1u : 0u) + (pState->bTablesLists ? 2u : 0u) +
                             (pState->bSpacesWithTab ? 4u : 0u);
#if defined(PTX_HAVE_AVX2_MARKED_SCAN)
    if (wide) return kWide[pick](pState, lpBuf, lpEnd);
#else
    (void)wide;
#endif
    return kNarrow[pick](pState, lpBuf, lpEnd);
}

}  // namespace ptx::filter
