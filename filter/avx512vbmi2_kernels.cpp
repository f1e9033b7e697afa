// The AVX-512 VBMI2 kernel: the marked pass 64 bytes at a time. Each window
// of 64 bytes is judged from its bit masks: the LFs that go, the runs of
// spaces that become tabs, the tabs and runs that count, and each CR's
// decision, made in order from the bytes around it with no branch on its
// outcome. What the window becomes is then compressed out of it and stored
// with one masked store. A window whose end would cut a run of spaces or a
// CR's look-ahead in two is taken up to there, and the rest waits for the
// next window; whatever no window can take (the end of the block, a full
// buffer, a run that goes on a run of the loop's) goes to the pass's own
// steps, with a scan of the plain bytes 64 at a time. With every option off
// the plain copy compresses the LFs out of 64 bytes at a time in the same way.
#include "avx512vbmi2_kernels.h"

#if defined(PTX_HAVE_AVX512VBMI2_KERNEL)

#include <immintrin.h>

#include <cstddef>

#include "byte_codes.h"
#include "loop_bookkeeping.h"
#include "marked_pass.h"
#include "plain_runs.h"

#define PTX_VBMI2_TARGET "avx2,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"

namespace ptx::filter {
namespace {

using namespace bytes;

// A window writes at most its 64 bytes; with this much room behind them
// every '<' among them still has more than kTagReach bytes of room.
constexpr std::ptrdiff_t kWindowRoom = 64 + kTagReach + 1;

// Bits [from, to) of a 64-bit mask, 0 <= from <= to <= 64.
__attribute__((target(PTX_VBMI2_TARGET))) inline uint64_t bitRange(unsigned from, unsigned to) {
    return _bzhi_u64(~uint64_t{0}, to) & ~_bzhi_u64(~uint64_t{0}, from);
}

// The bits of spaces that begin n spaces in a row (n from 1 to 64), by
// doubling: the row of width w is ANDed with itself w further on.
__attribute__((target(PTX_VBMI2_TARGET))) inline uint64_t rowsOf(uint64_t spaces, unsigned n) {
    uint64_t row = spaces;
    unsigned width = 1;
    while (2 * width <= n) {
        row &= row >> width;
        width *= 2;
    }
    if (width < n) row &= row >> (n - width);
    return row;
}

struct MarkedScanVbmi2 {
    static constexpr bool kWindows = true;

    // Copies plain bytes up to the next byte that needs a look, 64 at a time
    // (the last ones of the block or of the buffer under a mask). Where
    // spaces matter the first of runStop spaces in a row stops it, and so
    // does the first of a run that reaches the end of the bytes loaded,
    // whose length is not known.
    template <class M>
    __attribute__((target(PTX_VBMI2_TARGET))) static void copy(const uint8_t*& srcRef, const uint8_t* srcEnd,
                                                               uint8_t*& lpBufRef, const uint8_t* lpEnd,
                                                               int runStop) {
        const uint8_t* src = srcRef;
        uint8_t* lpBuf = lpBufRef;
        for (;;) {
            std::ptrdiff_t n = srcEnd - src;
            if (lpEnd - lpBuf < n) n = lpEnd - lpBuf;
            if (n > 64) n = 64;
            if (n <= 0) break;
            const uint64_t valid = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n));
            const __m512i bytes = _mm512_maskz_loadu_epi8(valid, src);
            uint64_t hit = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(LF));
            if constexpr (M::kStops[CR]) hit |= _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(CR));
            if constexpr (M::kStops[TAB]) hit |= _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(TAB));
            if constexpr (M::spacesMatter) {
                const uint64_t spaces = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(SP)) & valid;
                hit |= spaces & ~(spaces << 1) & rowsOf(spaces, static_cast<unsigned>(runStop));
                if (spaces >> (n - 1) & 1) {
                    const uint64_t starts = spaces & ~(spaces << 1);
                    hit |= uint64_t{1} << (63 - __builtin_clzll(starts));
                }
            }
            // A '<' with kTagReach bytes of room or less behind it.
            if (lpEnd - lpBuf <= kTagReach + 64) hit |= _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(LT));
            hit &= valid;
            const unsigned take = hit ? static_cast<unsigned>(__builtin_ctzll(hit)) : static_cast<unsigned>(n);
            _mm512_mask_storeu_epi8(lpBuf, _bzhi_u64(~uint64_t{0}, take), bytes);
            src += take;
            lpBuf += take;
            if (take < 64) break;
        }
        srcRef = src;
        lpBufRef = lpBuf;
    }

    // Takes whole windows of 64 bytes while the block holds 64 more and the
    // buffer has kWindowRoom, exactly as the text loop would take them byte
    // by byte, and stops at the first window it cannot take at all.
    template <class M>
    __attribute__((target(PTX_VBMI2_TARGET))) static void windows(const uint8_t*& srcRef, const uint8_t* srcEnd,
                                                                  uint8_t*& lpBufRef, const uint8_t* lpEnd,
                                                                  LoopBookkeeping& b, int16_t threshold) {
        constexpr bool kTables = M::kCounted;
        constexpr uint64_t kAll = ~uint64_t{0};
        const uint8_t* src = srcRef;
        uint8_t* lpBuf = lpBufRef;
        uint8_t lastChar = b.lastChar;
        int tabs = b.tabsThisLine;
        int16_t kept = b.keptLastCR;
        // A run of three or more spaces written as spaces counts once the
        // character after it is handled: the window's first byte.
        uint64_t pendingCount = b.threeSpaces == 1 ? 1 : 0;
        bool took = false;
        const unsigned longRun = threshold > 0 ? static_cast<unsigned>(threshold) : 1;

        while (src < srcEnd && lpEnd - lpBuf >= kWindowRoom) {
            // A space that goes on a run of the loop's is the loop's.
            if (M::spacesMatter && lastChar == SP && *src == SP) break;
            // The window: 64 bytes, or what is left of the block.
            const unsigned n = srcEnd - src < 64 ? static_cast<unsigned>(srcEnd - src) : 64;
            const uint64_t valid = _bzhi_u64(kAll, n);
            const __m512i bytes = _mm512_maskz_loadu_epi8(valid, src);
            const uint64_t lf = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(LF));
            const uint64_t cr = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(CR));
            const uint64_t tab = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(TAB));
            const uint64_t sp = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(SP));

            unsigned cut = n;
            uint64_t runStart = 0;
            uint64_t tabStarts = 0;     // runs that become one TAB: their first space
            uint64_t tabRest = 0;       // and the rest of them, which go
            uint64_t counted = 0;       // what adds to tabsThisLine when taken
            uint64_t countedAfter = 0;  // what adds to it after the next byte: a run's last space
            if constexpr (M::spacesMatter) {
                // A run the window ends in may go on: it waits for the next.
                if (sp >> (n - 1) & 1) {
                    const uint64_t other = ~sp & valid;
                    if (other == 0) break;
                    cut = 64 - static_cast<unsigned>(__builtin_clzll(other));
                }
                runStart = sp & ~(sp << 1);
                if constexpr (M::kSpaceTabs) {
                    if (longRun <= 64) {
                        tabStarts = runStart & rowsOf(sp, longRun);
                        tabRest = (sp & ~(sp + tabStarts)) & ~tabStarts;
                    }
                    counted = tabStarts;
                } else {
                    const uint64_t threes = runStart & rowsOf(sp, 3);
                    const uint64_t inThrees = sp & ~(sp + threes);
                    countedAfter = inThrees & ~(inThrees >> 1);
                }
                if constexpr (M::kCounted) {
                    // A tab counts unless it follows a tab, a CR or a LF.
                    const uint64_t quiet = tab | cr | lf;
                    const uint64_t afterQuiet =
                        quiet << 1 | ((lastChar == TAB || lastChar == CR || lastChar == LF) ? 1 : 0);
                    counted |= tab & ~afterQuiet;
                }
            }

            uint64_t gone = lf | tabRest;
            uint64_t toSpace = 0;
            uint64_t consumed = 0;  // bytes a CR's decision took with it
            unsigned lineStart = 0;
            int lineTabs = tabs;
            unsigned lastEnd = 65;  // where the last CR's decision ended
            if constexpr (M::kJudgeCR) {
                const uint64_t lt = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(LT));
                const uint64_t hyphen = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(HYPHEN));
                const uint64_t indents = ~(sp | tab | lf) & valid;
                // Bit i: what the byte before byte i is, the window's first
                // byte coming after lastChar.
                const uint64_t emptyBefore = (lf | cr) << 1 | (lastChar == LF || lastChar == CR ? 1 : 0);
                const uint64_t crBefore = cr << 1 | (lastChar == CR ? 1 : 0);
                const uint64_t softBefore = (sp | hyphen) << 1 | (lastChar == SP || lastChar == HYPHEN ? 1 : 0);
                const uint64_t keepsLine = sp | tab;
                uint64_t crs = cr & _bzhi_u64(kAll, cut);
                while (crs) {
                    const unsigned c = static_cast<unsigned>(__builtin_ctzll(crs));
                    crs &= crs - 1;
                    // A CR right after the bytes the last decision took
                    // follows that CR.
                    const bool afterCr = c == lastEnd;
                    const bool empty = afterCr || (emptyBefore >> c & 1);
                    const bool lastCr = afterCr || (crBefore >> c & 1);
                    const bool soft = !afterCr && (softBefore >> c & 1);
                    // The look-ahead: N past one LF, N2 past a second, all
                    // of it before the window's last byte (past it, what the
                    // masks say is not used).
                    const unsigned p = c + 1 + static_cast<unsigned>(lf >> ((c + 1) & 63) & 1);
                    const unsigned p2 = p + static_cast<unsigned>(lf >> (p & 63) & 1);
                    const bool fits = p + 1 < n;
                    const bool tag = lt >> (p & 63) & 1;
                    bool lineKept = false;
                    if constexpr (kTables) {
                        const uint64_t line = bitRange(lineStart, c);
                        const int tabsNow =
                            lineTabs + __builtin_popcountll(counted & ~consumed & line) +
                            __builtin_popcountll(((countedAfter & ~consumed) << 1 | pendingCount) & line);
                        lineKept = ((keepsLine >> (p & 63) & 1) || tabsNow >= 2) && !lastCr;
                    }
                    const bool afterKept = kept == 1 && !(cr >> (p2 & 63) & 1);
                    const bool join = !tag && !lineKept && !empty && !afterKept;
                    const bool drop = join && (soft || kept == 1);
                    // A joined line end takes the next line's indent with it;
                    // one that the window ends in is not known (65).
                    const uint64_t indented = indents & ~_bzhi_u64(kAll, p2);
                    const unsigned indentEnd =
                        static_cast<unsigned>(_tzcnt_u64(indented)) + (indented == 0 ? 1 : 0);
                    const unsigned end = tag || lineKept ? p : (join ? indentEnd : p2);
                    if (!fits || end > cut) {
                        // Decided in a later window, with the run of spaces
                        // in front of it, if any.
                        cut = c;
                        if (M::spacesMatter && !afterCr && (sp << 1 >> c & 1)) {
                            cut = 63 - static_cast<unsigned>(__builtin_clzll(runStart & _bzhi_u64(kAll, c)));
                        }
                        break;
                    }
                    const uint64_t at = uint64_t{1} << c;
                    const uint64_t taken = bitRange(c + 1, end);
                    gone |= taken | (drop ? at : 0);
                    toSpace |= join && !drop ? at : 0;
                    consumed |= taken;
                    if constexpr (kTables) {
                        kept = tag || lineKept ? 1 : 0;
                        lineTabs = 0;
                        lineStart = c;
                    } else {
                        lineTabs = tag ? 0 : lineTabs;
                        lineStart = tag ? c : lineStart;
                    }
                    lastEnd = end;
                }
            }
            if (cut == 0) break;

            const uint64_t line = bitRange(lineStart, cut);
            tabs = lineTabs + __builtin_popcountll(counted & ~consumed & line) +
                   __builtin_popcountll(((countedAfter & ~consumed) << 1 | pendingCount) & line);
            pendingCount = 0;
            lastChar = cut == lastEnd ? CR : src[cut - 1];
            took = true;

            const uint64_t keep = ~gone & _bzhi_u64(kAll, cut);
            __m512i out = _mm512_mask_mov_epi8(bytes, toSpace, _mm512_set1_epi8(SP));
            if constexpr (M::kSpaceTabs) out = _mm512_mask_mov_epi8(out, tabStarts & ~consumed, _mm512_set1_epi8(TAB));
            out = _mm512_maskz_compress_epi8(keep, out);
            const unsigned written = static_cast<unsigned>(__builtin_popcountll(keep));
            _mm512_mask_storeu_epi8(lpBuf, _bzhi_u64(kAll, written), out);
            src += cut;
            lpBuf += written;
        }
        if (took) {
            b.lastChar = lastChar;
            b.tabsThisLine = static_cast<int16_t>(tabs);
            b.keptLastCR = kept;
            b.twoSpaces = 0;
            b.threeSpaces = 0;
        }
        srcRef = src;
        lpBufRef = lpBuf;
    }
};

}  // namespace

// The uncounted pass 64 bytes at a time: the LFs are compressed out of each
// 64 bytes, so that only a '<' near the end of the buffer stops it.
__attribute__((target(PTX_VBMI2_TARGET))) void copyKeepingCRVbmi2(const uint8_t*& srcRef, const uint8_t* srcEnd,
                                                                   uint8_t*& lpBufRef, const uint8_t* lpEnd) {
    const uint8_t* src = srcRef;
    uint8_t* lpBuf = lpBufRef;
    while (srcEnd - src >= 64 && lpEnd - lpBuf >= 64) {
        const __m512i bytes = _mm512_loadu_si512(src);
        const uint64_t lf = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(LF));
        unsigned take = 64;
        // A '<' with kTagReach bytes of room or less behind it is the loop's.
        if (lpEnd - lpBuf <= kTagReach + 64) {
            const uint64_t lt = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(LT));
            take = static_cast<unsigned>(_tzcnt_u64(lt));
        }
        const uint64_t keep = ~lf & _bzhi_u64(~uint64_t{0}, take);
        const unsigned written = static_cast<unsigned>(__builtin_popcountll(keep));
        _mm512_mask_storeu_epi8(lpBuf, _bzhi_u64(~uint64_t{0}, written), _mm512_maskz_compress_epi8(keep, bytes));
        src += take;
        lpBuf += written;
        if (take < 64) break;
    }
    srcRef = src;
    lpBufRef = lpBuf;
}

namespace {

template <bool judgeCR, bool counted, bool spaceTabs>
__attribute__((target(PTX_VBMI2_TARGET), flatten)) uint8_t* markedVbmi2(ImportState* pState, uint8_t* lpBuf,
                                                                        uint8_t* lpEnd) {
    return marked::markedPass<marked::Marks<judgeCR, counted, spaceTabs>, MarkedScanVbmi2>(pState, lpBuf, lpEnd);
}

}  // namespace

// Indexed as markedPassIndex numbers the option sets.
extern const MarkedPass markedPassesAvx512Vbmi2[8] = {
    markedVbmi2<false, false, false>, markedVbmi2<true, false, false>, markedVbmi2<false, true, false>,
    markedVbmi2<true, true, false>,   markedVbmi2<false, false, true>, markedVbmi2<true, false, true>,
    markedVbmi2<false, true, true>,   markedVbmi2<true, true, true>,
};

bool avx512Vbmi2Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi2");
}

}  // namespace ptx::filter

#endif
