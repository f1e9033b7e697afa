// The text loop's common case, made fast: the bytes that need no decision go
// from the block to the host's buffer many at a time.
#include "plain_runs.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_codes.h"
#include "character_source.h"
#include "scan_kernels.h"

namespace ptx::filter {
namespace {

using namespace bytes;

enum ByteClass : uint8_t { kPlain, kTab, kLf, kCr, kSpace, kLess };

constexpr std::array<uint8_t, 256> makeByteClasses() {
    std::array<uint8_t, 256> classes{};
    classes[TAB] = kTab;
    classes[LF] = kLf;
    classes[CR] = kCr;
    classes[SP] = kSpace;
    classes[LT] = kLess;
    return classes;
}
constexpr std::array<uint8_t, 256> kByteClass = makeByteClasses();

// A run of spaces being turned into a tab, when all of it lies in the block
// before a character that ends it: written at once as the loop would write it
// when that character comes (one TAB, or the spaces themselves), provided the
// buffer has room for all of it and one byte more, so that nothing would be
// carried. Returns the run's length, or 0 when the loop must take the run
// space by space. *wroteTab tells which was written.
inline std::ptrdiff_t flushWholeRun(const ImportState* pState, const uint8_t* src,
                                    const uint8_t* srcEnd, uint8_t*& lpBuf, const uint8_t* lpEnd,
                                    bool* wroteTab) {
    const uint8_t* end = src;
    while (end < srcEnd && *end == SP) ++end;
    if (end == srcEnd) return 0;  // what ends the run is in the next block
    const std::ptrdiff_t run = end - src;
    const std::ptrdiff_t room = lpEnd - lpBuf;
    *wroteTab = pState->nbrSpaces <= run;
    if (*wroteTab) {
        if (room < 2) return 0;
        *lpBuf++ = TAB;
    } else {
        if (room <= run) return 0;
        for (std::ptrdiff_t i = 0; i < run; ++i) *lpBuf++ = SP;
    }
    return run;
}

// The bookkeeping after a character other than a space was handled.
inline void afterNonSpace(int16_t& twoSpaces, int16_t& threeSpaces, int16_t& tabs) {
    twoSpaces = 0;
    if (threeSpaces) {
        threeSpaces = 0;
        ++tabs;
    }
}

// The loop's common case in one tight pass over the block, with no spaces
// pending: the bytes that need no decision are handled exactly as the loop
// would handle them one by one, straight from the block to the buffer. Both
// passes stop before the first byte that needs the full loop (a CR when line
// ends are judged, a space while spaces are counted, a '<' near the end of
// the buffer), at the end of the block, or when the buffer is full, and
// return the new write position.
//
// With "Keep tables, lists and indents as is" the line-break policy reads
// tabsThisLine, so every tab and run of spaces is counted as it passes.
uint8_t* copyCountedRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    const uint8_t* const start = ptx::filter::fileBufCursor(pState);
    const uint8_t* src = start;
    const uint8_t* const srcEnd = start + pState->fileBufCnt;
    uint8_t last = pState->lastChar;
    int16_t twoSpaces = pState->bTwoSpaces;
    int16_t threeSpaces = pState->bThreeSpaces;
    int16_t tabs = pState->tabsThisLine;
    const bool countSpaces = pState->bSpacesWithTab != 0;
    const bool judgeCR = pState->bStripCR != 0;

    while (src < srcEnd && lpBuf < lpEnd) {
        const uint8_t ch = *src;
        switch (kByteClass[ch]) {
        case kCr:
            if (judgeCR) goto done;
            [[fallthrough]];
        case kLess:
            if (ch == LT && lpEnd - lpBuf <= kTagReach) goto done;
            [[fallthrough]];
        case kPlain: {
            *lpBuf++ = ch;
            ++src;
            afterNonSpace(twoSpaces, threeSpaces, tabs);
            // The flags are clear now, so a run of plain bytes is a copy.
            std::ptrdiff_t room = lpEnd - lpBuf;
            if (srcEnd - src < room) room = srcEnd - src;
            const uint8_t* const runEnd = src + room;
            while (src < runEnd && kByteClass[*src] == kPlain) *lpBuf++ = *src++;
            last = src[-1];
            break;
        }
        case kTab:
            if (last != TAB && last != CR && last != LF) ++tabs;
            *lpBuf++ = TAB;
            ++src;
            last = TAB;
            afterNonSpace(twoSpaces, threeSpaces, tabs);
            break;
        case kLf:
            ++src;
            last = LF;
            afterNonSpace(twoSpaces, threeSpaces, tabs);
            break;
        default:  // kSpace
            if (countSpaces) {
                bool wroteTab = false;
                const std::ptrdiff_t run = flushWholeRun(pState, src, srcEnd, lpBuf, lpEnd, &wroteTab);
                if (run == 0) goto done;
                src += run;
                last = SP;
                if (wroteTab) ++tabs;
                break;
            }
            *lpBuf++ = SP;
            ++src;
            if (last == SP && threeSpaces == 0) {
                if (twoSpaces == 1) threeSpaces = 1;
                else twoSpaces = 1;
            }
            last = SP;
            break;
        }
    }
done:
    const auto taken = static_cast<uint16_t>(src - start);
    pState->pFileBuf = static_cast<uint16_t>(pState->pFileBuf + taken);
    pState->fileBufCnt = static_cast<int16_t>(pState->fileBufCnt - taken);
    pState->lastChar = last;
    pState->bTwoSpaces = twoSpaces;
    pState->bThreeSpaces = threeSpaces;
    pState->tabsThisLine = tabs;
    return lpBuf;
}

// Bytes at which the uncounted pass must look: LF (dropped) and '<' always;
// CR when line ends are judged; space when spaces are counted. Indexed by
// judgeCR + 2 * countSpaces.
constexpr std::array<std::array<bool, 256>, 4> makeStops() {
    std::array<std::array<bool, 256>, 4> stops{};
    for (int k = 0; k < 4; ++k) {
        stops[k][LF] = true;
        stops[k][LT] = true;
        stops[k][CR] = (k & 1) != 0;
        stops[k][SP] = (k & 2) != 0;
    }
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


// Without that option nothing reads tabsThisLine, and the run bookkeeping
// (bTwoSpaces, bThreeSpaces) only feeds it, so the pass is a copy that drops
// LFs: the text is the same, the bookkeeping is not kept.
template <bool judgeCR, bool countSpaces>
uint8_t* copyUncountedRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    const uint8_t* const start = ptx::filter::fileBufCursor(pState);
    const uint8_t* src = start;
    const uint8_t* const srcEnd = start + pState->fileBufCnt;
    const bool* const stop = kStops[(judgeCR ? 1 : 0) + (countSpaces ? 2 : 0)].data();
    // While spaces are counted they stop the scan every few bytes, too often
    // for a wide step to pay for its start.
    const WideCopy wideCopy = countSpaces ? nullptr
                              : judgeCR   ? activeScanKernel().copyJudgingCR
                                          : activeScanKernel().copyKeepingCR;

    for (;;) {
        if (wideCopy) wideCopy(src, srcEnd, lpBuf, lpEnd);
#if defined(__SSE2__)
        // Sixteen bytes at a time; the first marked byte needs a look, and
        // only the bytes before it are copied.
        if (srcEnd - src >= 16 && lpEnd - lpBuf >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(LF)),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8(LT)));
            if constexpr (judgeCR) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(CR)));
            if constexpr (countSpaces) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(SP)));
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
            if constexpr (countSpaces) found |= hasByte(word, SP);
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
            while (src < srcEnd && lpBuf < lpEnd && !stop[*src]) *lpBuf++ = *src++;
            if (src == srcEnd || lpBuf == lpEnd) break;
        }
        // At a byte that needs a look.
        const uint8_t ch = *src;
        if (ch == LF) {
            ++src;
        } else if (ch == LT && lpEnd - lpBuf > kTagReach) {
            *lpBuf++ = LT;
            ++src;
        } else if (countSpaces && ch == SP) {
            bool wroteTab = false;  // tabsThisLine is not read without the option
            const std::ptrdiff_t run = flushWholeRun(pState, src, srcEnd, lpBuf, lpEnd, &wroteTab);
            if (run == 0) break;
            src += run;
        } else {
            break;  // a CR to judge, a tag near the end, or a run the loop must take
        }
        if (src == srcEnd || lpBuf == lpEnd) break;
    }
    // Every byte taken was copied, dropped (LF) or written as its run: the
    // last of them is the last character handled.
    const auto taken = static_cast<uint16_t>(src - start);
    if (taken > 0) pState->lastChar = src[-1];
    pState->pFileBuf = static_cast<uint16_t>(pState->pFileBuf + taken);
    pState->fileBufCnt = static_cast<int16_t>(pState->fileBufCnt - taken);
    return lpBuf;
}

}  // namespace

// Kept out of line, so that the loop's own variables do not crowd the
// pass's registers.
[[gnu::noinline]] uint8_t* copyPlainRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    if (pState->bTablesLists) return copyCountedRun(pState, lpBuf, lpEnd);
    if (pState->bStripCR) {
        return pState->bSpacesWithTab ? copyUncountedRun<true, true>(pState, lpBuf, lpEnd)
                                      : copyUncountedRun<true, false>(pState, lpBuf, lpEnd);
    }
    return pState->bSpacesWithTab ? copyUncountedRun<false, true>(pState, lpBuf, lpEnd)
                                  : copyUncountedRun<false, false>(pState, lpBuf, lpEnd);
}

}  // namespace ptx::filter
