// The text loop's pass under its options, as a template that each kernel
// instantiates with its own scan of the plain bytes (marked_runs.cpp the
// byte-at-a-time one, avx2_kernels.cpp the 32-byte one): between the bytes
// that an option must look at, the block goes to the host's buffer as it
// is; a single space is such a byte for no option, a run of two or more is
// one only while spaces are turned into tabs or counted.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_codes.h"
#include "character_source.h"
#include "filter.h"
#include "line_end_in_block.h"
#include "loop_bookkeeping.h"
#include "plain_runs.h"

namespace ptx::filter::marked {

using namespace bytes;

// The longest run of spaces a wide scan copies as plain bytes while spaces
// become tabs; a longer one (or one of threshold spaces) stops it.
inline constexpr int kLongestPlainRun = 7;

// The stops among 32 bytes where spaces matter: the first of every runStop
// spaces in a row (runStop from 1 to kLongestPlainRun + 1), and the first of
// a run that goes on past the 32 bytes, which is taken whole by the loop's
// rules rather than copied in two parts (spaces turned into tabs are
// pending until the run ends, and a full buffer may cut a pending run).
// spaces marks the spaces among the 32 bytes and the kLongestPlainRun after
// them, bit i for byte i, so that a run the 32 bytes end in is seen whole.
inline uint32_t runStarts(uint64_t spaces, int runStop) {
    uint64_t starts = spaces;
    for (int k = 1; k < runStop; ++k) starts &= spaces >> k;
    const auto inside = static_cast<uint32_t>(spaces);
    if ((spaces >> 31 & 3) == 3) starts |= inside == ~0u ? 1u : uint64_t{1} << (32 - __builtin_clz(~inside));
    return static_cast<uint32_t>(starts);
}

// A word loaded from memory with its first byte lowest.
inline uint64_t le64(uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(word);
#else
    return word;
#endif
}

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

// The end of the run of spaces at src: eight bytes at a time, where the
// lowest set bit of a word XOR eight spaces lies in its first other byte.
inline const uint8_t* spacesEnd(const uint8_t* src, const uint8_t* srcEnd) {
    constexpr uint64_t kSpaces = 0x2020202020202020ull;
    while (srcEnd - src >= 8) {
        uint64_t word;
        std::memcpy(&word, src, sizeof word);
        word = le64(word) ^ kSpaces;
        if (word != 0) return src + (__builtin_ctzll(word) >> 3);
        src += 8;
    }
    while (src < srcEnd && *src == SP) ++src;
    return src;
}

// Writes n spaces at dst, and nothing after them: overlapping moves of eight
// bytes, or of four, or single bytes (no call to memset for a run of two).
inline void fillSpaces(uint8_t* dst, std::ptrdiff_t n) {
    constexpr uint64_t kSpaces = 0x2020202020202020ull;
    constexpr uint32_t kSpaces4 = 0x20202020u;
    if (n >= 8) {
        for (std::ptrdiff_t i = 0; i + 8 <= n; i += 8) std::memcpy(dst + i, &kSpaces, 8);
        std::memcpy(dst + n - 8, &kSpaces, 8);
    } else if (n >= 4) {
        std::memcpy(dst, &kSpaces4, 4);
        std::memcpy(dst + n - 4, &kSpaces4, 4);
    } else if (n > 0) {
        dst[0] = SP;  // one to three: the first, the middle and the last
        dst[n / 2] = SP;
        dst[n - 1] = SP;
    }
}

// A run of spaces being turned into a tab, when all of it lies in the block
// before a character that ends it: written at once as the loop would write it
// when that character comes (one TAB, or the spaces themselves), provided the
// buffer has room for all of it and one byte more, so that nothing would be
// carried. Returns the run's length, or 0 when the loop must take the run
// space by space.
inline std::ptrdiff_t writeWholeRun(int16_t threshold, const uint8_t* src, const uint8_t* srcEnd,
                                    uint8_t*& lpBuf, const uint8_t* lpEnd, LoopBookkeeping& b) {
    const uint8_t* const end = spacesEnd(src, srcEnd);
    if (end == srcEnd) return 0;  // what ends the run is in the next block
    const std::ptrdiff_t run = end - src;
    const std::ptrdiff_t room = lpEnd - lpBuf;
    if (threshold <= run) {
        if (room < 2) return 0;
        *lpBuf++ = TAB;
        b.tabsThisLine = static_cast<int16_t>(b.tabsThisLine + 1);
    } else {
        if (room <= run) return 0;
        fillSpaces(lpBuf, run);
        lpBuf += run;
    }
    b.lastChar = SP;
    return run;
}

// Spaces written as spaces while tabs are counted: as many as lie in the
// block and fit before lpEnd, with the loop's run bookkeeping for each.
inline std::ptrdiff_t writeCountedSpaces(const uint8_t* src, const uint8_t* srcEnd, uint8_t*& lpBuf,
                                         const uint8_t* lpEnd, LoopBookkeeping& b) {
    const std::ptrdiff_t n = std::min(spacesEnd(src, srcEnd) - src, lpEnd - lpBuf);
    // Of the n spaces, k follow a space: the first of them sets bTwoSpaces
    // (bThreeSpaces when bTwoSpaces is set already), the second bThreeSpaces.
    if (b.threeSpaces == 0) {
        const std::ptrdiff_t k = n - 1 + (b.lastChar == SP ? 1 : 0);
        if (b.twoSpaces == 1) {
            b.threeSpaces = k >= 1 ? 1 : 0;
        } else {
            b.twoSpaces = k >= 1 ? int16_t{1} : b.twoSpaces;
            b.threeSpaces = k >= 2 ? 1 : 0;
        }
    }
    b.lastChar = SP;
    fillSpaces(lpBuf, n);
    lpBuf += n;
    return n;
}

// The bookkeeping of a plain stretch of n bytes just copied: the last byte
// is the last character, and a character other than a space among them
// (every byte unless the stretch is one single space) closes a run.
// Where runs are counted the flags are set after every run of two or more,
// too often for a branch to be guessed; elsewhere they are never set. A
// wide scan copies runs of one or two spaces as plain bytes (never a longer
// one, nor one that goes on a run of the loop's): a character other than a
// space among the n bytes closes a run, and two spaces at their end leave
// bTwoSpaces set, as the loop would leave them.
template <class M>
inline void afterPlain(const uint8_t* from, std::ptrdiff_t n, LoopBookkeeping& b) {
    b.lastChar = from[n - 1];
    if constexpr (M::kCounted) {
        const bool endsInSpace = from[n - 1] == SP;
        const bool endsInTwo = n >= 2 && endsInSpace && from[n - 2] == SP;
        const bool closes = n > 2 || !(endsInSpace && (n == 1 || endsInTwo));
        const bool three = closes && b.threeSpaces == 1;
        b.tabsThisLine = static_cast<int16_t>(b.tabsThisLine + (three ? 1 : 0));
        b.twoSpaces = closes && b.twoSpaces == 1 ? int16_t{0} : b.twoSpaces;
        b.threeSpaces = three ? int16_t{0} : b.threeSpaces;
        if constexpr (!M::kSpaceTabs) {
            if (endsInTwo) b.twoSpaces = 1;
        }
    } else if ((b.twoSpaces | b.threeSpaces) != 0 && !(n == 1 && from[0] == SP)) {
        afterNonSpace(b);
    }
}

// The byte-at-a-time scan: copies bytes up to the next byte that needs a
// look, the end of the block or the end of the buffer.
struct NarrowScan {
    template <class M>
    static void copy(const uint8_t*& src, const uint8_t* srcEnd, uint8_t*& lpBuf, const uint8_t* lpEnd,
                     int /*runStop*/) {
        while (src < srcEnd && lpBuf < lpEnd && !M::kStops[*src]) *lpBuf++ = *src++;
    }
};

// The pass, with the scan that copies the plain bytes between two looks:
// Scan::copy(src, srcEnd, lpBuf, lpEnd, runStop) in the manner of NarrowScan
// above, and, where Scan has kWindows, Scan::windows(src, srcEnd, lpBuf,
// lpEnd, b, threshold), which takes whole stretches with their decisions and
// bookkeeping before each step. A wide scan may copy a run of fewer than runStop spaces (whose end
// it sees in the block) as plain bytes: with spaces turned into tabs such a
// run is written as its spaces, and while runs are counted one of one or
// two spaces counts nothing (runStop is 3 then). Inlined into each kernel's
// own instance.
template <class M, class Scan>
inline uint8_t* markedPass(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    const uint8_t* const start = fileBufCursor(pState);
    const uint8_t* src = start;
    const uint8_t* const srcEnd = start + pState->fileBufCnt;
    LoopBookkeeping b = loadBookkeeping(pState);
    const int16_t threshold = pState->nbrSpaces;
    const int runStop = M::kSpaceTabs ? std::clamp<int>(threshold, 1, kLongestPlainRun + 1) : 3;

    while (src < srcEnd && lpBuf < lpEnd) {
        // A scan that judges whole windows from their masks takes all it
        // can first; the steps below take what it leaves.
        if constexpr (requires { Scan::kWindows; }) {
            Scan::template windows<M>(src, srcEnd, lpBuf, lpEnd, b, threshold);
            if (src == srcEnd) break;
        }
        // A space that goes on a run of the loop's needs its look.
        if (!(M::spacesMatter && *src == SP && b.lastChar == SP)) {
            const uint8_t* const from = src;
            Scan::template copy<M>(src, srcEnd, lpBuf, lpEnd, runStop);
            if (src != from) afterPlain<M>(from, src - from, b);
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

}  // namespace ptx::filter::marked
