#include <cstring>

#include "writers/escaped_text.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PTX_HAVE_AVX2_TARGET 1
#endif

namespace ptx::host {

#ifdef PTX_HAVE_AVX2_TARGET

bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

namespace {

// The bytes a table's LiteralBytes names, each in every lane.
struct LiteralVectors {
    __m256i belowPrintable, del, control0, control1, special0, special1, special2, special3;
};

__attribute__((target("avx2"))) inline __m256i splat(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }

// The bytes of the vector at p that are not literal, one bit each.
__attribute__((target("avx2"))) inline uint32_t others_mask(const uint8_t* p, const LiteralVectors& c) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // A signed compare: 0x20 to 0x7F pass, bytes from 0x80 are negative.
    const __m256i printable = _mm256_cmpgt_epi8(v, c.belowPrintable);
    const __m256i control = _mm256_or_si256(_mm256_cmpeq_epi8(v, c.control0), _mm256_cmpeq_epi8(v, c.control1));
    const __m256i specials =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, c.special0), _mm256_cmpeq_epi8(v, c.special1)),
                        _mm256_or_si256(_mm256_cmpeq_epi8(v, c.special2), _mm256_cmpeq_epi8(v, c.special3)));
    const __m256i special = _mm256_or_si256(_mm256_cmpeq_epi8(v, c.del), specials);
    const __m256i literal = _mm256_andnot_si256(special, _mm256_or_si256(printable, control));
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(literal));
}

__attribute__((target("avx2"))) inline void copy32(char* d, const uint8_t* p) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// The table's translated byte, and what turns it into its form.
struct Translation {
    __m256i from, flip;
};

// EscapeTable::lowNibble and highNibble, in both lanes.
struct NibbleClasses {
    __m256i low, high;
};

// The bytes of the vector at p that are neither literal nor the translated
// byte, one bit each. A byte from 128 up has its top bit set, which makes
// the low lookup give zero.
__attribute__((target("avx2"))) inline uint32_t uncopied_mask(const uint8_t* p, const NibbleClasses& c) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i low = _mm256_shuffle_epi8(c.low, v);
    const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
    const __m256i high = _mm256_shuffle_epi8(c.high, highNibbles);
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
    return static_cast<uint32_t>(_mm256_movemask_epi8(none));
}

__attribute__((target("avx2"))) inline __m256i both_lanes(const std::array<uint8_t, 16>& t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
}

// copy32 with the translated byte in its form. An xor rather than a blend:
// g++ gets byte blends wrong under -funsigned-char.
__attribute__((target("avx2"))) inline void translate32(char* d, const uint8_t* p, const Translation& t) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i flip = _mm256_and_si256(_mm256_cmpeq_epi8(v, t.from), t.flip);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_xor_si256(v, flip));
}

struct Runs {
    EscapeResult done;
    bool stopped;  // at a stop byte, rather than where fewer than 128 bytes are left
};

// The 64-byte scan, with the translated byte copied as part of a run when
// Translates.
template <bool Translates>
__attribute__((target("avx2"))) inline Runs escape_runs(const EscapeTable& table, const uint8_t* text,
                                                                std::size_t n, char* out) {
    const Translation tr{splat(table.translatedFrom), splat(table.translatedFrom ^ table.translatedTo)};
    const NibbleClasses classes{both_lanes(table.lowNibble), both_lanes(table.highNibble)};
    auto copy = [&](char* to, const uint8_t* p) {
        if constexpr (Translates) {
            translate32(to, p, tr);
        } else {
            copy32(to, p);
        }
    };
    char* d = out;
    std::size_t i = 0;
    // Every byte that needs its form in 64 bytes is handled from the one
    // mask: the literal bytes between two of them go out as a 64-byte copy,
    // which may read up to 64 bytes past the ones scanned. Fewer, longer
    // scans mean fewer mispredicted ends of the inner loop.
    while (i + 128 <= n) {
        uint64_t others =
            uncopied_mask(text + i, classes) | static_cast<uint64_t>(uncopied_mask(text + i + 32, classes)) << 32;
        std::size_t at = 0;
        while (others != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctzll(others));
            others &= others - 1;
            copy(d, text + i + at);
            copy(d + 32, text + i + at + 32);
            d += k - at;
            const uint8_t b = text[i + k];
            const uint8_t len = table.length[b];
            if (len == kStopByte) return {{i + k, static_cast<std::size_t>(d - out)}, true};
            std::memcpy(d, table.form[b].data(), kMaxEscapeLength);
            d += len;
            at = k + 1;
        }
        copy(d, text + i + at);
        copy(d + 32, text + i + at + 32);
        d += 64 - at;
        i += 64;
    }
    return {{i, static_cast<std::size_t>(d - out)}, false};
}

}  // namespace

__attribute__((target("avx2"))) EscapeResult escape_text_avx2(const EscapeTable& table, const uint8_t* text,
                                                               std::size_t n, char* out) {
    const LiteralBytes& lit = table.literal;
    const LiteralVectors classes{splat(0x1F),
                                 splat(0x7F),
                                 splat(lit.controls[0]),
                                 splat(lit.controls[1]),
                                 splat(lit.specials[0]),
                                 splat(lit.specials[1]),
                                 splat(lit.specials[2]),
                                 splat(lit.specials[3])};
    const Runs runs = table.translatedFrom != table.translatedTo ? escape_runs<true>(table, text, n, out)
                                                                 : escape_runs<false>(table, text, n, out);
    if (runs.stopped) return runs.done;
    std::size_t i = runs.done.consumed;
    char* d = out + runs.done.written;
    // Near the end, where no vector may be read past the text: a vector at
    // the first byte that needs its form.
    while (i + 32 <= n) {
        const uint32_t others = others_mask(text + i, classes);
        copy32(d, text + i);
        if (others == 0) {
            i += 32;
            d += 32;
            continue;
        }
        const auto k = static_cast<std::size_t>(__builtin_ctz(others));
        i += k;
        d += k;
        const uint8_t b = text[i];
        const uint8_t len = table.length[b];
        if (len == kStopByte) return {i, static_cast<std::size_t>(d - out)};
        std::memcpy(d, table.form[b].data(), kMaxEscapeLength);
        d += len;
        ++i;
    }
    const EscapeResult tail = escape_text_portable(table, text + i, n - i, d);
    return {i + tail.consumed, static_cast<std::size_t>(d - out) + tail.written};
}

#else

bool has_avx2() { return false; }

EscapeResult escape_text_avx2(const EscapeTable& table, const uint8_t* text, std::size_t n, char* out) {
    return escape_text_portable(table, text, n, out);
}

#endif

}  // namespace ptx::host
