#include "import/pairing_kernels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PTX_PAIRING_X86 1
#endif

namespace ptx::host {

namespace {

std::size_t close_up_portable(const uint8_t* p, std::size_t n, uint8_t* q) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < n; ++r) {
        // Written whether kept or not: the next byte kept overwrites it.
        q[w] = p[r];
        w += pairs_with_nothing(p[r]) ? 0 : 1;
    }
    return w;
}

PairingProgress pair_portable(const uint8_t* t, std::size_t n, const uint8_t* f, std::size_t m,
                              const ByteTable& view, uint8_t* out) {
    std::size_t i = 0, j = 0;
    for (; i < n; ++i) {
        const uint8_t b = t[i];
        if (pairs_with_nothing(b)) {
            out[i] = b;
            continue;
        }
        if (j == m) break;
        const uint8_t o = f[j];
        if (o != b && view[o] != b) break;
        out[i] = o;
        ++j;
    }
    return {i, j};
}

bool anywhere() { return true; }

#ifdef PTX_PAIRING_X86

// Where the low nibble of a byte below 128 indexes the blank (or zero) with
// that nibble; a byte of 128 or more indexes nothing, and no byte below 128
// equals 0xFF. Space, whose nibble is zero's, is compared on its own.
#define PTX_BLANK_NIBBLES 0, -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', -1, -1, '\r', -1, -1

// A byte table for each mask of eight bits: the places of its set bits in
// order (close-up), or for each place its rank among the set bits when set
// and 0x80 when not (the spread back, a shuffle gives zero there).
struct ByteShuffles {
    alignas(64) uint8_t closeUp[256][8];
    alignas(64) uint8_t spread[256][8];
};

constexpr ByteShuffles make_byte_shuffles() {
    ByteShuffles s{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned b = 0; b < 8; ++b) {
            s.spread[m][b] = 0x80;
            if ((m >> b) & 1) {
                s.closeUp[m][k] = static_cast<uint8_t>(b);
                s.spread[m][b] = static_cast<uint8_t>(k);
                ++k;
            }
        }
    }
    return s;
}

constexpr ByteShuffles kShuffles = make_byte_shuffles();

bool avx2_supported() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }

// The bytes of v that pair with nothing, all ones each.
__attribute__((target("avx2,popcnt"))) inline __m128i blank_bytes(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi8(_mm_shuffle_epi8(_mm_setr_epi8(PTX_BLANK_NIBBLES), v), v),
                        _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
}

// Sixteen bytes a step, each half of eight closed up by a shuffle.
__attribute__((target("avx2,popcnt"))) std::size_t close_up_avx2(const uint8_t* p, std::size_t n,
                                                                 uint8_t* q) {
    std::size_t r = 0, w = 0;
    for (; r + 16 <= n; r += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + r));
        const uint32_t keep = ~static_cast<uint32_t>(_mm_movemask_epi8(blank_bytes(v))) & 0xFFFF;
        const uint32_t lo = keep & 0xFF, hi = keep >> 8;
        const __m128i order = _mm_add_epi8(
            _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kShuffles.closeUp[lo])),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kShuffles.closeUp[hi]))),
            _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8));
        const __m128i kept = _mm_shuffle_epi8(v, order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q + w), kept);
        w += static_cast<std::size_t>(std::popcount(lo));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q + w), _mm_unpackhi_epi64(kept, kept));
        w += static_cast<std::size_t>(std::popcount(hi));
    }
    return w + close_up_portable(p + r, n - r, q + w);
}

// Sixteen bytes of text a step: the next file bytes spread over the places
// of the text's bytes that pair with something (a shuffle for each half of
// eight, the high half's from past the low half's), the text's own bytes in
// the others. Where that differs from the text, the file's byte must convert
// to the text's.
__attribute__((target("avx2,popcnt"))) PairingProgress pair_avx2(const uint8_t* t, std::size_t n,
                                                                 const uint8_t* f, std::size_t m,
                                                                 const ByteTable& view,
                                                                 uint8_t* out) {
    std::size_t i = 0, j = 0;
    while (i + 16 <= n && j + 16 <= m) {
        const __m128i vt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const __m128i blankBytes = blank_bytes(vt);
        const uint32_t keep = ~static_cast<uint32_t>(_mm_movemask_epi8(blankBytes)) & 0xFFFF;
        const uint32_t lo = keep & 0xFF, hi = keep >> 8;
        const auto low = static_cast<std::size_t>(std::popcount(lo));
        const __m128i from =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + j)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + j + low)));
        const __m128i order = _mm_add_epi8(
            _mm_unpacklo_epi64(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kShuffles.spread[lo])),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kShuffles.spread[hi]))),
            _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8));
        const __m128i spread = _mm_shuffle_epi8(from, order);
        // And/or rather than a blend: a blend of bytes is compiled as a
        // signed comparison of the mask, which -funsigned-char turns off.
        const __m128i behind =
            _mm_or_si128(_mm_andnot_si128(blankBytes, spread), _mm_and_si128(blankBytes, vt));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), behind);
        uint32_t differ =
            static_cast<uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(behind, vt))) & 0xFFFF;
        for (; differ != 0; differ &= differ - 1) {
            const auto at = static_cast<std::size_t>(std::countr_zero(differ));
            if (view[out[i + at]] != t[i + at]) {
                // In front of it, by the byte-at-a-time rules.
                const PairingProgress p = pair_portable(t + i, at + 1, f + j, m - j, view, out + i);
                return {i + p.text, j + p.file};
            }
        }
        i += 16;
        j += low + static_cast<std::size_t>(std::popcount(hi));
    }
    const PairingProgress p = pair_portable(t + i, n - i, f + j, m - j, view, out + i);
    return {i + p.text, j + p.file};
}

#define PTX_AVX512_TARGET "avx2,popcnt,bmi2,avx512f,avx512bw,avx512vbmi,avx512vbmi2"

bool avx512_supported() {
    return avx2_supported() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
}

alignas(64) constexpr int8_t kBlankNibbles[64] = {PTX_BLANK_NIBBLES, PTX_BLANK_NIBBLES,
                                                  PTX_BLANK_NIBBLES, PTX_BLANK_NIBBLES};

__attribute__((target(PTX_AVX512_TARGET))) inline __mmask64 blanks_mask(__m512i v) {
    const __m512i nibbles = _mm512_load_si512(kBlankNibbles);
    return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(nibbles, v), v) |
           _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '));
}

// 64 bytes a step, closed up by one compress.
__attribute__((target(PTX_AVX512_TARGET))) std::size_t close_up_avx512(const uint8_t* p,
                                                                       std::size_t n, uint8_t* q) {
    std::size_t r = 0, w = 0;
    for (; r + 64 <= n; r += 64) {
        const __m512i v = _mm512_loadu_si512(p + r);
        const __mmask64 keep = ~blanks_mask(v);
        _mm512_storeu_si512(q + w, _mm512_maskz_compress_epi8(keep, v));
        w += static_cast<std::size_t>(std::popcount(static_cast<uint64_t>(keep)));
    }
    return w + close_up_avx2(p + r, n - r, q + w);
}

alignas(64) constexpr std::array<uint8_t, 128> kLowerHalf = [] {
    std::array<uint8_t, 128> a{};
    for (unsigned b = 0; b < 128; ++b) a[b] = static_cast<uint8_t>(b);
    return a;
}();

// One step of 64 bytes of text vt, of which in are the text's (all but in
// a token's last step) and keep pair with a file byte, the next of which
// are vf: writes the bytes behind in, or says where the first that does not
// pair is.
template <bool lowerAsItIs>
__attribute__((target(PTX_AVX512_TARGET))) inline __mmask64 pair_step(__m512i vt, __m512i vf,
                                                                      __mmask64 keep, __mmask64 in,
                                                                      __m512i v0, __m512i v1,
                                                                      __m512i v2, __m512i v3,
                                                                      uint8_t* out) {
    const __m512i behind = _mm512_mask_expand_epi8(vt, keep, vf);
    __mmask64 differ = _mm512_cmpneq_epi8_mask(behind, vt);
    if (differ != 0) {
        if constexpr (lowerAsItIs) {
            differ &= ~(_mm512_movepi8_mask(behind) &
                        _mm512_cmpeq_epi8_mask(_mm512_permutex2var_epi8(v2, behind, v3), vt));
        } else {
            const __m512i converted = _mm512_mask_blend_epi8(
                _mm512_movepi8_mask(behind), _mm512_permutex2var_epi8(v0, behind, v1),
                _mm512_permutex2var_epi8(v2, behind, v3));
            differ &= _mm512_cmpneq_epi8_mask(converted, vt);
        }
        if (differ != 0) return differ;
    }
    _mm512_mask_storeu_epi8(out, in, behind);
    return 0;
}

// The same 64 bytes of text a step, the file's bytes spread by one expand,
// and the last step's text and file bytes loaded under a mask, so that a
// token's end costs no narrower loop. The view is in registers and looked up
// for 64 bytes at once; every code page's leaves the bytes below 128 as they
// are, and then only the upper half is looked up (lowerAsItIs).
template <bool lowerAsItIs>
__attribute__((target(PTX_AVX512_TARGET))) PairingProgress pair_avx512_with(
    const uint8_t* t, std::size_t n, const uint8_t* f, std::size_t m, const ByteTable& view,
    uint8_t* out) {
    const uint8_t* table = view.data();
    const __m512i v0 = _mm512_loadu_si512(table), v1 = _mm512_loadu_si512(table + 64),
                  v2 = _mm512_loadu_si512(table + 128), v3 = _mm512_loadu_si512(table + 192);
    std::size_t i = 0, j = 0;
    __mmask64 differ = 0;
    while (i + 64 <= n && j + 64 <= m) {
        const __m512i vt = _mm512_loadu_si512(t + i);
        const __mmask64 keep = ~blanks_mask(vt);
        if ((differ = pair_step<lowerAsItIs>(vt, _mm512_loadu_si512(f + j), keep, ~__mmask64{0}, v0,
                                             v1, v2, v3, out + i)) != 0)
            break;
        i += 64;
        j += static_cast<std::size_t>(std::popcount(static_cast<uint64_t>(keep)));
    }
    if (differ == 0 && i < n && i + 64 > n) {
        // The token's last bytes under a mask: past its end the text is
        // zeros, which take no file byte.
        const __mmask64 in = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n - i));
        const __m512i vt = _mm512_maskz_loadu_epi8(in, t + i);
        const __mmask64 keep = ~blanks_mask(vt);
        const auto taken = static_cast<std::size_t>(std::popcount(static_cast<uint64_t>(keep)));
        if (taken <= m - j) {
            const __mmask64 have =
                _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(std::min<std::size_t>(m - j, 64)));
            if ((differ = pair_step<lowerAsItIs>(vt, _mm512_maskz_loadu_epi8(have, f + j), keep, in,
                                                 v0, v1, v2, v3, out + i)) == 0)
                return {n, j + taken};
        }
    }
    if (differ != 0) {
        // In front of it, by the byte-at-a-time rules.
        const auto at = static_cast<std::size_t>(std::countr_zero(static_cast<uint64_t>(differ)));
        const PairingProgress p = pair_portable(t + i, at + 1, f + j, m - j, view, out + i);
        return {i + p.text, j + p.file};
    }
    // Near the end of the file's bytes.
    const PairingProgress p = pair_portable(t + i, n - i, f + j, m - j, view, out + i);
    return {i + p.text, j + p.file};
}

__attribute__((target(PTX_AVX512_TARGET))) PairingProgress pair_avx512(
    const uint8_t* t, std::size_t n, const uint8_t* f, std::size_t m, const ByteTable& view,
    uint8_t* out) {
    const __m512i lower0 = _mm512_load_si512(kLowerHalf.data()),
                  lower1 = _mm512_load_si512(kLowerHalf.data() + 64);
    const bool lowerAsItIs =
        (_mm512_cmpneq_epi8_mask(_mm512_loadu_si512(view.data()), lower0) |
         _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(view.data() + 64), lower1)) == 0;
    return lowerAsItIs ? pair_avx512_with<true>(t, n, f, m, view, out)
                       : pair_avx512_with<false>(t, n, f, m, view, out);
}

#endif

constexpr PairingKernel kKernels[] = {
#ifdef PTX_PAIRING_X86
    {"avx512", avx512_supported, close_up_avx512, pair_avx512},
    {"avx2", avx2_supported, close_up_avx2, pair_avx2},
#endif
    {"portable", anywhere, close_up_portable, pair_portable},
};

const PairingKernel* widest() {
    for (const auto& k : kKernels) {
        if (k.supported()) return &k;
    }
    return &kKernels[std::size(kKernels) - 1];
}

std::atomic<const PairingKernel*>& in_use() {
    static std::atomic<const PairingKernel*> kernel{widest()};
    return kernel;
}

}  // namespace

std::span<const PairingKernel> pairing_kernels() { return kKernels; }

const PairingKernel& pairing_kernel() { return *in_use().load(std::memory_order_relaxed); }

const PairingKernel& use_pairing_kernel(const PairingKernel& kernel) {
    return *in_use().exchange(&kernel, std::memory_order_relaxed);
}

}  // namespace ptx::host
