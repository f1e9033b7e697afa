// The AVX2 expansion. For 8 file bytes held in the low half of a vector with
// CRs in its high half, the shuffle for their lone LFs (a bit each) picks
// each byte in order and, before a lone LF, one of the CRs: 8 to 16 view
// bytes from one 16-byte store.
#include "lf_expand_avx2.h"

#if defined(PTX_HAVE_LF_EXPAND_AVX2)

#include <immintrin.h>

#include <array>

namespace ptx::plat {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

#define PTX_LF_AVX2 __attribute__((target("avx2,popcnt")))

using Shuffle = std::array<uint8_t, 16>;

constexpr std::array<Shuffle, 256> make_shuffles() {
    std::array<Shuffle, 256> table{};
    for (unsigned lone = 0; lone < 256; ++lone) {
        unsigned k = 0;
        for (uint8_t j = 0; j < 8; ++j) {
            if ((lone >> j) & 1) table[lone][k++] = 8;  // a CR of the high half
            table[lone][k++] = j;
        }
        while (k < 16) table[lone][k++] = 0x80;  // zero: past the view bytes
    }
    return table;
}

alignas(16) constexpr std::array<Shuffle, 256> kShuffles = make_shuffles();

PTX_LF_AVX2 inline uint32_t bytes_equal(__m256i v, __m256i c) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c)));
}

}  // namespace

bool lf_expand_avx2_supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

PTX_LF_AVX2 LfExpanded lf_expand_avx2(const uint8_t* raw, std::size_t avail, uint8_t* out,
                                      std::size_t room, bool afterCr) {
    const __m256i lfs = _mm256_set1_epi8(static_cast<char>(kLf));
    const __m256i crs = _mm256_set1_epi8(static_cast<char>(kCr));
    const __m128i crHigh = _mm_set_epi64x(0x0D0D0D0D0D0D0D0Dll, 0);
    std::size_t i = 0;
    std::size_t len = 0;
    uint32_t crBefore = afterCr ? 1 : 0;
    // A group's store may write up to 8 bytes past its view bytes, inside
    // the room; 32 more file bytes behind the step make at least 32 more
    // view bytes (or fill the room), so those bytes are always written over.
    while (avail - i >= 64 && room - len >= 64) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + i));
        const uint32_t cr = bytes_equal(v, crs);
        const uint32_t lone = bytes_equal(v, lfs) & ~((cr << 1) | crBefore);
        crBefore = cr >> 31;
        if (lone == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + len), v);
            len += 32;
        } else {
            for (unsigned g = 0; g < 4; ++g) {
                const unsigned m = (lone >> (8 * g)) & 0xFF;
                const __m128i eight = _mm_or_si128(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(raw + i + 8 * g)), crHigh);
                const __m128i shuffle =
                    _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles[m].data()));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + len),
                                 _mm_shuffle_epi8(eight, shuffle));
                len += 8 + static_cast<unsigned>(_mm_popcnt_u32(m));
            }
        }
        i += 32;
    }
    LfExpanded rest = lf_expand_portable(raw + i, avail - i, out + len, room - len, crBefore != 0);
    rest.taken += i;
    rest.written += len;
    return rest;
}

PTX_LF_AVX2 std::size_t lf_lone_count_avx2(const uint8_t* raw, std::size_t n, bool afterCr) {
    const __m256i lfs = _mm256_set1_epi8(static_cast<char>(kLf));
    const __m256i crs = _mm256_set1_epi8(static_cast<char>(kCr));
    std::size_t lone = 0;
    std::size_t i = 0;
    uint32_t crBefore = afterCr ? 1 : 0;
    for (; n - i >= 32; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + i));
        const uint32_t cr = bytes_equal(v, crs);
        lone +=
            static_cast<std::size_t>(_mm_popcnt_u32(bytes_equal(v, lfs) & ~((cr << 1) | crBefore)));
        crBefore = cr >> 31;
    }
    return lone + lf_lone_count_portable(raw + i, n - i, crBefore != 0);
}

}  // namespace ptx::plat

#endif
