// The AVX-512 expansion. A step finds the lone LFs of up to 32 file bytes
// as a bit mask, makes from it the mask of the view bytes that are file
// bytes (each lone LF's CR a hole before it), and expands the bytes into
// those places over a vector of CRs: up to 64 view bytes, stored under a
// byte mask so that nothing past them (or past the room) is written. The
// last step, where the room ends, is read off the same masks.
#include "lf_expand_avx512.h"

#if defined(PTX_HAVE_LF_EXPAND_AVX512)

#include <immintrin.h>

namespace ptx::plat {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

#define PTX_LF_AVX512 \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt")))

// The view places of 32 file bytes whose lone LFs are the bits of lone: bit
// k of the result is set when view byte k is a file byte. Each file byte
// owns bits 2j (its CR, taken only for a lone LF) and 2j + 1 (itself) of a
// wide pattern; gathering the owned bits in order drops the CRs not made.
PTX_LF_AVX512 inline uint64_t view_places(uint32_t lone) {
    constexpr uint64_t kSelves = 0xAAAAAAAAAAAAAAAAull;
    constexpr uint64_t kCrs = 0x5555555555555555ull;
    return _pext_u64(kSelves, kSelves | _pdep_u64(lone, kCrs));
}

// The bytes of v equal to c, a bit each. Compared as AVX2 does it, on the
// vector ports, so that the port where the expanding moves and mask
// compares run has the expanding moves to itself.
PTX_LF_AVX512 inline uint64_t ymm_equal(__m256i v, __m256i c) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c)));
}

}  // namespace

bool lf_expand_avx512_supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
}

PTX_LF_AVX512 LfExpanded lf_expand_avx512(const uint8_t* raw, std::size_t avail, uint8_t* out,
                                          std::size_t room, bool afterCr) {
    const __m512i lfs = _mm512_set1_epi8(static_cast<char>(kLf));
    const __m512i crs = _mm512_set1_epi8(static_cast<char>(kCr));
    const __m256i lf8 = _mm256_set1_epi8(static_cast<char>(kLf));
    const __m256i cr8 = _mm256_set1_epi8(static_cast<char>(kCr));
    std::size_t i = 0;
    std::size_t len = 0;
    uint64_t crBefore = afterCr ? 1 : 0;
    // 64 bytes a step while they surely fit. The stores are whole vectors:
    // what a store leaves past its view bytes the next one writes over, and
    // 32 file bytes kept for the steps below write over the last one's.
    while (avail - i >= 96 && room - len >= 128) {
        const __m512i v = _mm512_loadu_si512(raw + i);
        const __m512i upper = _mm512_loadu_si512(raw + i + 32);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + i + 32));
        const uint64_t lf = ymm_equal(a, lf8) | (ymm_equal(b, lf8) << 32);
        const uint64_t cr = ymm_equal(a, cr8) | (ymm_equal(b, cr8) << 32);
        const uint64_t lone = lf & ~((cr << 1) | crBefore);
        crBefore = cr >> 63;
        const auto low = static_cast<uint32_t>(lone);
        const auto high = static_cast<uint32_t>(lone >> 32);
        _mm512_storeu_si512(out + len, _mm512_mask_expand_epi8(crs, view_places(low), v));
        len += 32 + static_cast<unsigned>(_mm_popcnt_u32(low));
        _mm512_storeu_si512(out + len, _mm512_mask_expand_epi8(crs, view_places(high), upper));
        len += 32 + static_cast<unsigned>(_mm_popcnt_u32(high));
        i += 64;
    }
    while (i < avail && len < room) {
        // Up to 32 bytes in the low half, zeros (neither CR nor LF) above.
        const unsigned n = avail - i < 32 ? static_cast<unsigned>(avail - i) : 32;
        const __m512i v = _mm512_maskz_loadu_epi8(_bzhi_u32(~0u, n), raw + i);
        const auto lf = static_cast<uint32_t>(_mm512_cmpeq_epi8_mask(v, lfs));
        const auto cr = static_cast<uint32_t>(_mm512_cmpeq_epi8_mask(v, crs));
        const uint32_t lone = lf & ~((cr << 1) | static_cast<uint32_t>(crBefore));
        const unsigned made = n + static_cast<unsigned>(_mm_popcnt_u32(lone));
        const uint64_t places = view_places(lone);
        const __m512i e = _mm512_mask_expand_epi8(crs, places, v);
        const std::size_t left = room - len;
        if (made <= left) {
            _mm512_mask_storeu_epi8(out + len, _bzhi_u64(~0ull, made), e);
            len += made;
            i += n;
            crBefore = (cr >> (n - 1)) & 1;
            continue;
        }
        // The room ends inside these view bytes: as many as fit, and the
        // file bytes behind them; a CR last whose LF did not fit owes it.
        const auto r = static_cast<unsigned>(left);
        _mm512_mask_storeu_epi8(out + len, _bzhi_u64(~0ull, r), e);
        const bool half = ((places >> (r - 1)) & 1) == 0;
        const auto taken =
            static_cast<unsigned>(_mm_popcnt_u64(_bzhi_u64(places, r))) + (half ? 1 : 0);
        return {i + taken, room, !half && ((cr >> (taken - 1)) & 1) != 0, half};
    }
    return {i, len, crBefore != 0, false};
}

PTX_LF_AVX512 std::size_t lf_lone_count_avx512(const uint8_t* raw, std::size_t n, bool afterCr) {
    const __m512i lfs = _mm512_set1_epi8(static_cast<char>(kLf));
    const __m512i crs = _mm512_set1_epi8(static_cast<char>(kCr));
    std::size_t lone = 0;
    std::size_t i = 0;
    uint64_t crBefore = afterCr ? 1 : 0;
    for (; n - i >= 64; i += 64) {
        const __m512i v = _mm512_loadu_si512(raw + i);
        const uint64_t lf = _mm512_cmpeq_epi8_mask(v, lfs);
        const uint64_t cr = _mm512_cmpeq_epi8_mask(v, crs);
        lone += static_cast<std::size_t>(_mm_popcnt_u64(lf & ~((cr << 1) | crBefore)));
        crBefore = cr >> 63;
    }
    return lone + lf_lone_count_portable(raw + i, n - i, crBefore != 0);
}

}  // namespace ptx::plat

#endif
