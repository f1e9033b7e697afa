#include <algorithm>
#include <cstring>

#include "writers/escaped_text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define PTX_HAVE_AVX512_TARGET 1
#endif

namespace ptx::host {

#ifdef PTX_HAVE_AVX512_TARGET

#define PTX_AVX512_ESCAPE __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

bool has_avx512_escape() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    }();
    return yes;
}

namespace {

// The places are found for this much text at a time: a list that stays in
// the first level of cache, long enough that its end is rare.
constexpr std::size_t kChunk = 1024;

struct Translation {
    __m512i low, high;  // EscapeTable::single, bytes 0 to 63 and 64 to 127
};

// EscapeTable::single of each byte of v below 128; anything for the others.
PTX_AVX512_ESCAPE inline __m512i translate(__m512i v, const Translation& t) {
    return _mm512_permutex2var_epi8(t.low, v, t.high);
}

PTX_AVX512_ESCAPE inline __mmask64 first_bytes(std::size_t n) {
    return n >= 64 ? ~__mmask64{0} : _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n));
}

// The 64 bytes at p, of which only the first `readable` may be read (the
// others then come out as zero).
PTX_AVX512_ESCAPE inline __m512i load(const uint8_t* p, std::size_t readable) {
    return readable >= 64 ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(first_bytes(readable), p);
}

struct Places {
    std::size_t count;  // places written
    std::size_t end;    // the text they cover: all of it, or up to a stop byte and the byte itself
};

// Writes the places of the bytes of text[0, n) that are not their single
// form into places, up to the first byte that may be a stop byte. Reads no
// byte past the text; writes up to 32 places past the last.
PTX_AVX512_ESCAPE Places find_places(const uint8_t* text, std::size_t n, const Translation& t, bool highStops,
                                     uint16_t* places) {
    const __m512i stopsHere = _mm512_set1_epi8(static_cast<char>(kStopsHere));
    const __m512i half = _mm512_set1_epi16(32);
    const __m512i step = _mm512_set1_epi16(64);
    __m512i at = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11,
                                  10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += 64) {
        const __mmask64 valid = first_bytes(n - i);
        const __m512i v = load(text + i, n - i);
        const __m512i single = translate(v, t);
        const __mmask64 high = _mm512_movepi8_mask(v);
        __mmask64 look = (high | _mm512_cmpge_epu8_mask(single, stopsHere)) & valid;
        const __mmask64 stops = ((_mm512_cmpeq_epi8_mask(single, stopsHere) & ~high) | (highStops ? high : 0)) & valid;
        std::size_t end = n;
        if (stops != 0) {
            end = i + static_cast<std::size_t>(__builtin_ctzll(stops)) + 1;
            look &= first_bytes(end - i);
        }
        const auto first = static_cast<__mmask32>(look);
        const auto second = static_cast<__mmask32>(look >> 32);
        _mm512_storeu_si512(places + count, _mm512_maskz_compress_epi16(first, at));
        count += static_cast<std::size_t>(__builtin_popcount(first));
        _mm512_storeu_si512(places + count, _mm512_maskz_compress_epi16(second, _mm512_add_epi16(at, half)));
        count += static_cast<std::size_t>(__builtin_popcount(second));
        if (stops != 0) return {count, end};
        at = _mm512_add_epi16(at, step);
    }
    return {count, n};
}

// The single forms of p[0, n) into out, where `readable` bytes from p may
// be read. The first vector is stored under a mask (a run is often empty,
// most are shorter than a vector); the later ones whole, which may write up
// to 63 bytes past n that mean nothing.
PTX_AVX512_ESCAPE inline void move_run(const uint8_t* p, std::size_t n, std::size_t readable, char* out,
                                       const Translation& t) {
    _mm512_mask_storeu_epi8(out, first_bytes(n), translate(load(p, readable), t));
    for (std::size_t i = 64; i < n; i += 64) _mm512_storeu_si512(out + i, translate(load(p + i, readable - i), t));
}

}  // namespace

PTX_AVX512_ESCAPE EscapeResult escape_text_avx512(const EscapeTable& table, const uint8_t* text, std::size_t n,
                                                  char* out) {
    const Translation t{_mm512_loadu_si512(table.single.data()), _mm512_loadu_si512(table.single.data() + 64)};
    uint16_t places[kChunk + 32];
    char* d = out;
    std::size_t base = 0;
    while (base < n) {
        const uint8_t* chunk = text + base;
        const std::size_t readable = n - base;
        const Places found = find_places(chunk, std::min(kChunk, readable), t, table.highStops, places);
        std::size_t from = 0;
        for (std::size_t s = 0; s < found.count; ++s) {
            const std::size_t k = places[s];
            move_run(chunk + from, k - from, readable - from, d, t);
            d += k - from;
            const uint8_t b = chunk[k];
            const uint8_t len = table.length[b];
            if (len == kStopByte) return {base + k, static_cast<std::size_t>(d - out)};
            std::memcpy(d, table.form[b].data(), kMaxEscapeLength);
            d += len;
            from = k + 1;
        }
        move_run(chunk + from, found.end - from, readable - from, d, t);
        d += found.end - from;
        base += found.end;
    }
    return {n, static_cast<std::size_t>(d - out)};
}

#else

bool has_avx512_escape() { return false; }

EscapeResult escape_text_avx512(const EscapeTable& table, const uint8_t* text, std::size_t n, char* out) {
    return escape_text_avx2(table, text, n, out);
}

#endif

}  // namespace ptx::host
