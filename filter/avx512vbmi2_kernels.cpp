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
// the plain copy compresses the LFs out of 64 bytes at a time in the same way,
// and the block conversion looks up 64 bytes with one permute.
#include "avx512vbmi2_kernels.h"

#if defined(PTX_HAVE_AVX512VBMI2_KERNEL)

#include <immintrin.h>

#include <cstddef>

#include "byte_codes.h"
#include "loop_bookkeeping.h"
#include "marked_pass.h"
#include "plain_runs.h"
#include "window_decisions.h"

#define PTX_VBMI2_TARGET "avx2,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"

namespace ptx::filter {
namespace {

using namespace bytes;

using windows::kWindowRoom;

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
                hit |= spaces & ~(spaces << 1) & windows::rowsOf(spaces, static_cast<unsigned>(runStop));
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
        constexpr uint64_t kAll = ~uint64_t{0};
        const uint8_t* src = srcRef;
        uint8_t* lpBuf = lpBufRef;
        // A run of three or more spaces written as spaces counts once the
        // character after it is handled: the window's first byte.
        windows::WindowCarry carry{b.lastChar, b.tabsThisLine, b.keptLastCR, b.threeSpaces == 1 ? 1u : 0u};
        bool took = false;
        const unsigned longRun = threshold > 0 ? static_cast<unsigned>(threshold) : 1;

        while (src < srcEnd && lpEnd - lpBuf >= kWindowRoom) {
            // A space that goes on a run of the loop's is the loop's.
            if (M::spacesMatter && carry.lastChar == SP && *src == SP) break;
            // The window: 64 bytes, or what is left of the block.
            const unsigned n = srcEnd - src < 64 ? static_cast<unsigned>(srcEnd - src) : 64;
            const __m512i bytes = _mm512_maskz_loadu_epi8(_bzhi_u64(kAll, n), src);
            windows::WindowMasks masks{};
            masks.lf = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(LF));
            masks.cr = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(CR));
            masks.tab = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(TAB));
            masks.sp = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(SP));
            if constexpr (M::kJudgeCR) {
                masks.lt = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(LT));
                masks.hyphen = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(HYPHEN));
            }
            masks.n = n;
            windows::WindowWrite w;
            if (!windows::judgeWindow<M>(masks, src, longRun, carry, w)) break;
            took = true;

            __m512i out = _mm512_mask_mov_epi8(bytes, w.toSpace, _mm512_set1_epi8(SP));
            if constexpr (M::kSpaceTabs) out = _mm512_mask_mov_epi8(out, w.toTab, _mm512_set1_epi8(TAB));
            out = _mm512_maskz_compress_epi8(w.keep, out);
            const unsigned written = static_cast<unsigned>(__builtin_popcountll(w.keep));
            _mm512_mask_storeu_epi8(lpBuf, _bzhi_u64(kAll, written), out);
            src += w.cut;
            lpBuf += written;
        }
        if (took) {
            b.lastChar = carry.lastChar;
            b.tabsThisLine = static_cast<int16_t>(carry.tabs);
            b.keptLastCR = carry.kept;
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

// The block conversion 64 bytes at a time: the 128 entries of the table
// above 127 are two registers, and one two-register permute looks up every
// byte at once by its low seven bits; bytes below 128 keep their value (the
// caller checked that the table leaves them so).
__attribute__((target(PTX_VBMI2_TARGET))) uint16_t convertVbmi2(uint8_t* block, uint16_t count,
                                                                 const uint8_t* table) {
    const __m512i lower = _mm512_loadu_si512(table + 128);
    const __m512i upper = _mm512_loadu_si512(table + 192);
    const auto wide = static_cast<uint16_t>(count & ~63u);
    uint16_t i = 0;
    for (; i < wide; i = static_cast<uint16_t>(i + 64)) {
        const __m512i bytes = _mm512_loadu_si512(block + i);
        const __m512i mapped = _mm512_permutex2var_epi8(lower, bytes, upper);
        _mm512_storeu_si512(block + i, _mm512_mask_mov_epi8(bytes, _mm512_movepi8_mask(bytes), mapped));
    }
    return i;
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
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi2");
}

}  // namespace ptx::filter

#endif
