#include "reflow/line_masks_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>
#endif

namespace ptx::host::reflow {

#if defined(__x86_64__)

#define PTX_AVX2 __attribute__((target("avx2,popcnt")))

namespace {

// The columns of up to 32 bytes, bit i for the i-th byte.
struct Step {
    uint32_t visible, letter, upper, digit;
    uint32_t odd;  // bytes the ranges do not classify: control characters and those from 0x80
    uint32_t codeSign, keyBreak, keySign, rule, box;
};

// classes.signs of the ASCII signs, a row of 16 for each high nibble from 2 to 7.
struct SignRows {
    __m256i row[6];
};

PTX_AVX2 inline uint32_t bits(__m256i v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }

// Bit b of each byte, as a column mask.
template <int b>
PTX_AVX2 inline uint32_t bit_of(__m256i v) {
    return bits(_mm256_slli_epi16(v, 7 - b));
}

// The bytes of the `count` values from `first`: x - first + 0x80 falls in
// [-128, -128 + count) as signed exactly for them.
PTX_AVX2 inline uint32_t in_range(__m256i x, int first, int count) {
    const __m256i y = _mm256_add_epi8(x, _mm256_set1_epi8(static_cast<char>(0x80 - first)));
    return bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + count)), y));
}

PTX_AVX2 inline Step classify(__m256i x, const SignRows& rows) {
    Step s;
    // Bytes from 0x80 are negative as signed: below 0x20 catches them too.
    s.odd = bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), x));
    s.visible = bits(_mm256_cmpgt_epi8(x, _mm256_set1_epi8(0x20)));
    s.upper = in_range(x, 'A', 26);
    // A capital with 0x20 set is its small letter; no other byte becomes one.
    s.letter = in_range(_mm256_or_si256(x, _mm256_set1_epi8(0x20)), 'a', 26);
    s.digit = in_range(x, '0', 10);
    const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
    __m256i sign = _mm256_setzero_si256();
    for (int r = 0; r < 6; ++r) {
        const __m256i in = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(r + 2)));
        sign = _mm256_or_si256(sign, _mm256_and_si256(in, _mm256_shuffle_epi8(rows.row[r], low)));
    }
    static_assert(kCodeSign == 1 && kKeyBreak == 2 && kKeySign == 4 && kRuleMark == 8 && kBoxMark == 16);
    // Only the columns of text that are neither letters nor digits carry a sign.
    const uint32_t signs = s.visible & ~(s.letter | s.digit);
    s.codeSign = bit_of<0>(sign) & signs;
    s.keyBreak = bit_of<1>(sign) & signs;
    s.keySign = bit_of<2>(sign) & signs;
    s.rule = bit_of<3>(sign) & signs;
    s.box = bit_of<4>(sign) & signs;
    return s;
}

// Keeps the columns of two overlapping halves of h bytes each (the first
// h bytes of a line of n, and its last h) as the n columns of the line.
inline uint32_t join_halves(uint32_t m, unsigned h, std::size_t n) {
    const uint32_t half = (uint32_t{1} << h) - 1;
    return (m & half) | (((m >> h) & half) << (n - h));
}

inline Step join_halves(const Step& s, unsigned h, std::size_t n) {
    return {join_halves(s.visible, h, n),  join_halves(s.letter, h, n),   join_halves(s.upper, h, n),
            join_halves(s.digit, h, n),    join_halves(s.odd, h, n),      join_halves(s.codeSign, h, n),
            join_halves(s.keyBreak, h, n), join_halves(s.keySign, h, n), join_halves(s.rule, h, n),
            join_halves(s.box, h, n)};
}

inline Step shifted(const Step& s, unsigned k) {
    return {s.visible >> k, s.letter >> k,  s.upper >> k,   s.digit >> k, s.odd >> k,
            s.codeSign >> k, s.keyBreak >> k, s.keySign >> k, s.rule >> k, s.box >> k};
}

template <typename T>
inline T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A line of fewer than 32 bytes, read without reaching past it: its first
// h bytes and its last h (h the largest power of two up to n) side by side.
PTX_AVX2 inline Step classify_short(const uint8_t* p, std::size_t n, const SignRows& rows) {
    __m256i x;
    unsigned h;
    if (n >= 16) {
        h = 16;
        x = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)));
    } else if (n >= 8) {
        h = 8;
        x = _mm256_setr_epi64x(static_cast<long long>(load<uint64_t>(p)),
                               static_cast<long long>(load<uint64_t>(p + n - 8)), 0, 0);
    } else if (n >= 4) {
        h = 4;
        x = _mm256_setr_epi32(static_cast<int>(load<uint32_t>(p)), static_cast<int>(load<uint32_t>(p + n - 4)), 0,
                              0, 0, 0, 0, 0);
    } else if (n >= 2) {
        h = 2;
        x = _mm256_setr_epi16(static_cast<short>(load<uint16_t>(p)), static_cast<short>(load<uint16_t>(p + n - 2)),
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    } else {
        h = 1;
        x = _mm256_setr_epi8(static_cast<char>(p[0]), static_cast<char>(p[0]), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    return join_halves(classify(x, rows), h, n);
}

// The bytes the ranges left, by their classes; false at one the masks do
// not read.
inline bool classify_odd(const uint8_t* p, const ByteClasses& classes, Step& s) {
    for (uint32_t rest = s.odd; rest != 0; rest &= rest - 1) {
        const auto i = static_cast<unsigned>(__builtin_ctz(rest));
        const uint8_t c = classes.of[p[i]];
        if (c & kUnread) return false;
        const uint32_t bit = uint32_t{1} << i;
        if (!(c & kVisible)) continue;
        s.visible |= bit;
        if (c & kLetter) s.letter |= bit;
        if (c & kUpper) s.upper |= bit;
        if (c & kDigit) s.digit |= bit;
        if (c & (kLetter | kDigit)) continue;
        const uint8_t sign = classes.signs[p[i]];
        if (sign & kCodeSign) s.codeSign |= bit;
        if (sign & kKeyBreak) s.keyBreak |= bit;
        if (sign & kKeySign) s.keySign |= bit;
        if (sign & kRuleMark) s.rule |= bit;
        if (sign & kBoxMark) s.box |= bit;
    }
    return true;
}

// (A loop of stores would be a string instruction, whose start costs more
// than the line.)
PTX_AVX2 inline void clear(Columns& c) {
    static_assert(kMaskWords == 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.w), _mm256_setzero_si256());
    c.w[kMaskWords] = 0;
}

}  // namespace

bool line_masks_avx2_supported() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return yes;
}

PTX_AVX2 bool line_masks_avx2(const uint8_t* p, std::size_t n, const ByteClasses& classes, LineMasks& m) {
    SignRows rows;
    for (int r = 0; r < 6; ++r) {
        rows.row[r] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(classes.signs.data() + 16 * (r + 2))));
    }
    clear(m.visible);
    clear(m.codeSign);
    clear(m.keyBreak);
    clear(m.keySign);
    uint32_t visibleCount = 0, letterCount = 0, upperCount = 0, digitCount = 0, wordCount = 0, ruleCount = 0,
             boxCount = 0, carry = 0;
    for (std::size_t j = 0; j < n; j += 32) {
        Step s;
        if (n - j >= 32) {
            s = classify(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j)), rows);
        } else if (n >= 32) {
            // The line's last 32 bytes, of which the columns from j are new.
            s = shifted(classify(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32)), rows),
                        static_cast<unsigned>(j + 32 - n));
        } else {
            s = classify_short(p, n, rows);
        }
        if (s.odd != 0 && !classify_odd(p + j, classes, s)) return false;
        const std::size_t k = j / 64, at = j % 64;
        m.visible.w[k] |= uint64_t{s.visible} << at;
        m.codeSign.w[k] |= uint64_t{s.codeSign} << at;
        m.keyBreak.w[k] |= uint64_t{s.keyBreak} << at;
        m.keySign.w[k] |= uint64_t{s.keySign} << at;
        visibleCount += static_cast<uint32_t>(_mm_popcnt_u32(s.visible));
        letterCount += static_cast<uint32_t>(_mm_popcnt_u32(s.letter));
        upperCount += static_cast<uint32_t>(_mm_popcnt_u32(s.upper));
        digitCount += static_cast<uint32_t>(_mm_popcnt_u32(s.digit));
        ruleCount += static_cast<uint32_t>(_mm_popcnt_u32(s.rule));
        boxCount += static_cast<uint32_t>(_mm_popcnt_u32(s.box));
        wordCount += static_cast<uint32_t>(_mm_popcnt_u32(s.visible & ~((s.visible << 1) | carry)));
        carry = s.visible >> 31;
    }
    m.visibleCount = visibleCount;
    m.letterCount = letterCount;
    m.upperCount = upperCount;
    m.digitCount = digitCount;
    m.wordCount = wordCount;
    m.ruleCount = ruleCount;
    m.boxCount = boxCount;
    return true;
}

#else

bool line_masks_avx2_supported() { return false; }
bool line_masks_avx2(const uint8_t*, std::size_t, const ByteClasses&, LineMasks&) { return false; }

#endif

}  // namespace ptx::host::reflow
