// The AVX2 + BMI2 kernel: the marked pass 64 bytes at a time. Each window of
// 64 bytes is judged from the bit masks that two 32-byte compares give (the
// judgement of window_decisions.h, which the VBMI2 kernel shares), and what
// it becomes is written eight bytes at a time: each eight bytes' kept bytes
// are gathered to the low end of a word by a bit extract under their byte
// mask and stored whole, the next word overwriting what lies past them. A
// half that keeps every byte goes the same way: whether a half holds a LF
// changes from window to window too often for a branch on it to be guessed.
#include "avx2bmi2_kernels.h"

#if defined(PTX_HAVE_AVX2BMI2_KERNEL)

#include <cpuid.h>
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "avx2_marked_scan.h"
#include "byte_codes.h"
#include "loop_bookkeeping.h"
#include "marked_pass.h"
#include "window_decisions.h"

// With LZCNT (which every processor with BMI2 has) the highest set bit of a
// mask, which each window asks for several times, takes one cycle rather
// than the four of BSR.
#define PTX_AVX2BMI2_TARGET "avx2,bmi,bmi2,popcnt,lzcnt"

namespace ptx::filter {
namespace {

using namespace bytes;
using windows::kWindowRoom;

// Byte i of kByteMasks[bits] is 0xFF where bit i of bits is set.
constexpr std::array<uint64_t, 256> makeByteMasks() {
    std::array<uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        for (unsigned i = 0; i < 8; ++i) {
            if (bits >> i & 1) masks[bits] |= uint64_t{0xFF} << (8 * i);
        }
    }
    return masks;
}
constexpr std::array<uint64_t, 256> kByteMasks = makeByteMasks();

inline uint64_t load64(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline void store64(uint8_t* p, uint64_t word) { std::memcpy(p, &word, sizeof word); }

// The six bytes a window is compared with, each in a row of 32, and the
// XORs that turn a CR into a space and a space into a TAB, by the low half
// of the byte (the CR's and the space's differ), for a byte shuffle. Each compare
// reads its row from memory through a pointer the compiler cannot see
// through: seeing the values, it builds each row again in every window
// (three instructions), and kept in registers they crowd out the window's
// masks.
struct alignas(32) Needles {
    uint8_t lf[32], cr[32], tab[32], sp[32], lt[32], hyphen[32], flips[32];
};

constexpr Needles makeNeedles() {
    Needles n{};
    for (unsigned i = 0; i < 32; ++i) {
        n.lf[i] = LF;
        n.cr[i] = CR;
        n.tab[i] = TAB;
        n.sp[i] = SP;
        n.lt[i] = LT;
        n.hyphen[i] = HYPHEN;
    }
    static_assert((CR & 15) != (SP & 15));
    for (unsigned lane = 0; lane < 32; lane += 16) {
        n.flips[lane + (CR & 15)] = CR ^ SP;
        n.flips[lane + (SP & 15)] = SP ^ TAB;
    }
    return n;
}
inline constexpr Needles kNeedles = makeNeedles();

__attribute__((target(PTX_AVX2BMI2_TARGET), always_inline)) inline __m256i row(const uint8_t (&bytes)[32]) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// The bytes among lo and hi (64 bytes, lo first) equal to those of v, bit i
// for byte i.
__attribute__((target(PTX_AVX2BMI2_TARGET), always_inline)) inline uint64_t bitsOf(__m256i lo, __m256i hi,
                                                                                    const uint8_t (&bytes)[32]) {
    const __m256i v = row(bytes);
    const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, v)));
    const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, v)));
    return low | static_cast<uint64_t>(high) << 32;
}

// The byte mask of 32 bits: byte i is 0xFF where bit i is set.
__attribute__((target(PTX_AVX2BMI2_TARGET), always_inline)) inline __m256i byteMask(uint32_t bits) {
    // Bytes 0-7 of the result take byte 0 of bits, bytes 8-15 byte 1, and so on.
    const __m256i spread = _mm256_shuffle_epi8(
        _mm256_set1_epi32(static_cast<int>(bits)),
        _mm256_setr_epi64x(0, 0x0101010101010101ll, 0x0202020202020202ll, 0x0303030303030303ll));
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// The 32 bytes with the CRs of toSpace turned into spaces and the spaces of
// toTab into TABs: the bits of both mark the bytes to change, and what each
// becomes follows from what it is.
__attribute__((target(PTX_AVX2BMI2_TARGET), always_inline)) inline __m256i changeBytes(__m256i bytes,
                                                                                       uint32_t toSpace,
                                                                                       uint32_t toTab,
                                                                                       const Needles& needles) {
    const __m256i flip = _mm256_and_si256(byteMask(toSpace | toTab), _mm256_shuffle_epi8(row(needles.flips), bytes));
    return _mm256_xor_si256(bytes, flip);
}

// Writes at dst what the window of 64 bytes lo and hi becomes and returns
// the number of bytes written. Its stores reach at most 8 bytes past those,
// and never past dst + 64.
template <class M>
__attribute__((target(PTX_AVX2BMI2_TARGET), always_inline)) inline unsigned writeWindow(
    uint8_t* dst, __m256i lo, __m256i hi, const windows::WindowWrite& w, const Needles& needles) {
    if constexpr (M::kJudgeCR || M::kSpaceTabs) {
        lo = changeBytes(lo, static_cast<uint32_t>(w.toSpace), static_cast<uint32_t>(w.toTab), needles);
        hi = changeBytes(hi, static_cast<uint32_t>(w.toSpace >> 32), static_cast<uint32_t>(w.toTab >> 32),
                            needles);
    }
    uint8_t* p = dst;
    for (unsigned half = 0; half < 2; ++half) {
        const __m256i bytes = half == 0 ? lo : hi;
        const auto keep = static_cast<uint32_t>(w.keep >> (32 * half));
        // Eight bytes at a time: the kept ones gathered to the low end of a
        // word, which is stored whole; the next word goes over what lies
        // past them.
        const __m128i low = _mm256_castsi256_si128(bytes), high = _mm256_extracti128_si256(bytes, 1);
        const uint64_t words[4] = {static_cast<uint64_t>(_mm_cvtsi128_si64(low)),
                                   static_cast<uint64_t>(_mm_extract_epi64(low, 1)),
                                   static_cast<uint64_t>(_mm_cvtsi128_si64(high)),
                                   static_cast<uint64_t>(_mm_extract_epi64(high, 1))};
        for (unsigned j = 0; j < 4; ++j) {
            const auto kept = keep >> (8 * j) & 0xFF;
            store64(p, _pext_u64(words[j], kByteMasks[kept]));
            p += __builtin_popcount(kept);
        }
    }
    return static_cast<unsigned>(p - dst);
}

struct MarkedScanAvx2Bmi2 {
    static constexpr bool kWindows = true;

    template <class M>
    __attribute__((target(PTX_AVX2BMI2_TARGET))) static void copy(const uint8_t*& src, const uint8_t* srcEnd,
                                                                  uint8_t*& lpBuf, const uint8_t* lpEnd,
                                                                  int runStop) {
        marked::MarkedScanAvx2::copy<M>(src, srcEnd, lpBuf, lpEnd, runStop);
    }

    // Where the windows have got to, and what the buffer held at
    // [lpBuf, lpBuf + 8) before their stores.
    struct Progress {
        const uint8_t* src;
        uint8_t* lpBuf;
        windows::WindowCarry carry;
        uint64_t held;
    };

    // Takes the window at g.src, 64 bytes, or with kLast what is left of
    // the block (fewer). Where the 64 bytes before srcEnd all lie at or past
    // first, the last window is read as those, the bytes before it dropped
    // from its masks and never kept; otherwise it is copied out, followed by
    // zeros that no mask holds. Returns false, having changed nothing, where
    // the window cannot be taken at all.
    template <class M, bool kLast>
    __attribute__((target(PTX_AVX2BMI2_TARGET), always_inline)) static inline bool takeWindow(
        Progress& g, const uint8_t* first, const uint8_t* srcEnd, unsigned longRun, const Needles& needles) {
        // A space that goes on a run of the loop's is the loop's.
        if (M::spacesMatter && g.carry.lastChar == SP && *g.src == SP) return false;
        unsigned n = 64;
        unsigned skip = 0;  // bytes read before the window
        const uint8_t* from = g.src;
        uint8_t last[64];
        if constexpr (kLast) {
            n = static_cast<unsigned>(srcEnd - g.src);
            if (srcEnd - first >= 64) {
                skip = 64 - n;
                from = srcEnd - 64;
            } else {
                std::memset(last, 0, sizeof last);
                std::memcpy(last, g.src, n);
                from = last;
            }
        }
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        windows::WindowMasks masks{};
        masks.lf = bitsOf(lo, hi, needles.lf) >> skip;
        masks.cr = bitsOf(lo, hi, needles.cr) >> skip;
        masks.tab = bitsOf(lo, hi, needles.tab) >> skip;
        masks.sp = bitsOf(lo, hi, needles.sp) >> skip;
        if constexpr (M::kJudgeCR) {
            masks.lt = bitsOf(lo, hi, needles.lt) >> skip;
            masks.hyphen = bitsOf(lo, hi, needles.hyphen) >> skip;
        }
        masks.n = n;
        windows::WindowWrite w;
        if (!windows::judgeWindow<M>(masks, from + skip, longRun, g.carry, w)) return false;
        w.keep <<= skip;
        w.toSpace <<= skip;
        w.toTab <<= skip;

        // What the buffer holds in the 8 bytes past this window's text,
        // read before its stores: past the 8 held bytes nothing has been
        // stored yet.
        const auto written = static_cast<unsigned>(__builtin_popcountll(w.keep));
        if (written >= 8) {
            g.held = load64(g.lpBuf + written);
        } else {
            // A window that writes few bytes: some of the 8 held ones
            // stay past its text.
            g.held = (g.held >> (8 * written)) | (written > 0 ? load64(g.lpBuf + 8) << (64 - 8 * written) : 0);
        }
        writeWindow<M>(g.lpBuf, lo, hi, w, needles);
        g.src += w.cut;
        g.lpBuf += written;
        return true;
    }

    // Takes whole windows of 64 bytes while the block holds more bytes and
    // the buffer has kWindowRoom, exactly as the text loop would take them
    // byte by byte, and stops at the first window it cannot take at all.
    // The stores of a window may reach 8 bytes past what it writes, into
    // bytes the next window writes over; what the buffer held in the 8 bytes
    // past the last window is put back, so that nothing past the text
    // changes. The block's last bytes, fewer than 64, have their own loop,
    // so that what reading them takes stays out of the other windows' way.
    template <class M>
    __attribute__((target(PTX_AVX2BMI2_TARGET))) static void windows(const uint8_t*& srcRef, const uint8_t* srcEnd,
                                                                     uint8_t*& lpBufRef, const uint8_t* lpEnd,
                                                                     LoopBookkeeping& b, int16_t threshold) {
        const uint8_t* const first = srcRef;
        // A run of three or more spaces written as spaces counts once the
        // character after it is handled: the window's first byte.
        Progress g{srcRef, lpBufRef, {b.lastChar, b.tabsThisLine, b.keptLastCR, b.threeSpaces == 1 ? 1u : 0u}, 0};
        // Read once, before any window's stores; with no room for a window
        // none is taken and nothing is read.
        if (lpEnd - g.lpBuf >= kWindowRoom) g.held = load64(g.lpBuf);
        const unsigned longRun = threshold > 0 ? static_cast<unsigned>(threshold) : 1;
        const Needles* rows = &kNeedles;
        asm("" : "+r"(rows));
        const Needles& needles = *rows;
        bool stopped = false;
        while (srcEnd - g.src >= 64 && lpEnd - g.lpBuf >= kWindowRoom) {
            if (!takeWindow<M, false>(g, first, srcEnd, longRun, needles)) {
                stopped = true;
                break;
            }
        }
        if (!stopped) {
            while (g.src < srcEnd && lpEnd - g.lpBuf >= kWindowRoom) {
                if (!takeWindow<M, true>(g, first, srcEnd, longRun, needles)) break;
            }
        }
        if (g.src != srcRef) {  // a window was taken: each takes a byte or more
            store64(g.lpBuf, g.held);
            b.lastChar = g.carry.lastChar;
            b.tabsThisLine = static_cast<int16_t>(g.carry.tabs);
            b.keptLastCR = g.carry.kept;
            b.twoSpaces = 0;
            b.threeSpaces = 0;
        }
        srcRef = g.src;
        lpBufRef = g.lpBuf;
    }
};

template <bool judgeCR, bool counted, bool spaceTabs>
__attribute__((target(PTX_AVX2BMI2_TARGET), flatten)) uint8_t* markedAvx2Bmi2(ImportState* pState, uint8_t* lpBuf,
                                                                              uint8_t* lpEnd) {
    return marked::markedPass<marked::Marks<judgeCR, counted, spaceTabs>, MarkedScanAvx2Bmi2>(pState, lpBuf,
                                                                                              lpEnd);
}

// With "Remove extra carriage returns" alone the AVX2 scan, which stops at
// each line end and decides its CR there, does less per byte than a window
// does: nothing but the line ends stops it.
template <bool judgeCR, bool counted, bool spaceTabs>
__attribute__((target(PTX_AVX2BMI2_TARGET), flatten)) uint8_t* markedScanOnly(ImportState* pState, uint8_t* lpBuf,
                                                                              uint8_t* lpEnd) {
    return marked::markedPass<marked::Marks<judgeCR, counted, spaceTabs>, marked::MarkedScanAvx2>(pState, lpBuf,
                                                                                                  lpEnd);
}

}  // namespace

// Indexed as markedPassIndex numbers the option sets.
extern const MarkedPass markedPassesAvx2Bmi2[8] = {
    markedAvx2Bmi2<false, false, false>, markedScanOnly<true, false, false>,  markedAvx2Bmi2<false, true, false>,
    markedAvx2Bmi2<true, true, false>,   markedAvx2Bmi2<false, false, true>, markedAvx2Bmi2<true, false, true>,
    markedAvx2Bmi2<false, true, true>,   markedAvx2Bmi2<true, true, true>,
};

namespace {

// Asked of the processor itself: clang's __builtin_cpu_supports does not
// know LZCNT.
bool lzcntSupported() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_LZCNT) != 0;
}

}  // namespace

bool avx2Bmi2Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt") && lzcntSupported() && !__builtin_cpu_is("znver1") &&
           !__builtin_cpu_is("znver2");
}

}  // namespace ptx::filter

#endif
