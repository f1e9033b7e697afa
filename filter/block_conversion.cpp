// The block conversion from OEM to ANSI, in the widest steps the processor
// offers: it runs once over every byte of the file.
#include "block_conversion.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "code_page.h"

namespace ptx::filter {
namespace {

// Whether the table leaves the bytes below 128 as they are, as every OEM to
// ANSI table does for ASCII: then only words holding a byte above 127 need
// the table.
bool asciiUnchanged(const uint8_t* table) {
    for (int i = 0; i < 128; ++i) {
        if (table[i] != i) return false;
    }
    return true;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PTX_HAVE_AVX2_CONVERSION 1

// Converts the 32-byte pieces of block[0, count) with AVX2 and returns how
// many bytes it converted. A byte above 127 is looked up by its low nibble
// in the sixteen table entries of its high nibble: for row r, the byte minus
// 128 + 16 r lies in 0..15 exactly for that row's bytes, and a saturating add
// of 0x70 sends every other byte to 0x80 or more, which the shuffle turns
// into zero. Bytes below 128 stay as they are (the caller checked that the
// table leaves them so).
__attribute__((target("avx2"))) uint16_t convertAvx2(uint8_t* block, uint16_t count, const uint8_t* table) {
    __m256i rows[8];
    for (int r = 0; r < 8; ++r) {
        rows[r] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 128 + 16 * r)));
    }
    const __m256i sixteen = _mm256_set1_epi8(16);
    const __m256i toRow = _mm256_set1_epi8(0x70);
    const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
    const uint16_t wide = static_cast<uint16_t>(count & ~31u);
    // A block of ASCII is left as it is. Otherwise every piece is converted,
    // whether it holds a byte above 127 or not: in text where such bytes
    // are common but not dense, a test per piece is mispredicted so often
    // that it costs more than the conversion it saves.
    __m256i any = _mm256_setzero_si256();
    for (uint16_t i = 0; i < wide; i = static_cast<uint16_t>(i + 32)) {
        any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i)));
    }
    if (_mm256_movemask_epi8(any) == 0) return wide;
    uint16_t i = 0;
    for (; i < wide; i = static_cast<uint16_t>(i + 32)) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i));
        __m256i x = _mm256_sub_epi8(bytes, high);
        __m256i mapped = _mm256_setzero_si256();
        for (int r = 0; r < 8; ++r) {
            mapped = _mm256_or_si256(mapped, _mm256_shuffle_epi8(rows[r], _mm256_adds_epu8(x, toRow)));
            x = _mm256_sub_epi8(x, sixteen);
        }
        // Bytes below 128 looked up nothing and keep their value.
        const __m256i ascii = _mm256_andnot_si256(_mm256_cmpgt_epi8(_mm256_setzero_si256(), bytes), bytes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i), _mm256_or_si256(mapped, ascii));
    }
    return i;
}

bool haveAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

// The table in use, and whether it leaves ASCII as it is (every table the
// platform carries does; checked once per table the host chooses).
const uint8_t* conversionTable(bool* asciiKept) {
    static const uint8_t* checked = nullptr;
    static bool kept = false;
    const uint8_t* table = ptx::plat::oem_to_ansi_table();
    if (table != checked) {
        kept = asciiUnchanged(table);
        checked = table;
    }
    *asciiKept = kept;
    return table;
}

}  // namespace

uint16_t zeroTerminatedLength(const uint8_t* block, uint16_t count) {
    const void* zero = std::memchr(block, 0, count);
    return zero ? static_cast<uint16_t>(static_cast<const uint8_t*>(zero) - block) : count;
}

uint16_t convertWide(uint8_t* block, uint16_t count) {
#if defined(PTX_HAVE_AVX2_CONVERSION)
    static const bool avx2 = haveAvx2();
    bool asciiKept = false;
    const uint8_t* table = conversionTable(&asciiKept);
    if (avx2 && asciiKept) return convertAvx2(block, count, table);
#endif
    (void)block;
    (void)count;
    return 0;
}

void convertNarrow(uint8_t* block, uint16_t from, uint16_t count) {
    bool asciiKept = false;
    const uint8_t* const table = conversionTable(&asciiKept);
    uint16_t i = from;
    if (asciiKept) {
        constexpr uint64_t kHighs = 0x8080808080808080ull;
        for (; i + 8 <= count; i = static_cast<uint16_t>(i + 8)) {
            uint64_t word;
            std::memcpy(&word, block + i, sizeof word);
            for (uint64_t high = word & kHighs; high != 0; high &= high - 1) {
                const int j = i + (__builtin_ctzll(high) >> 3);
                block[j] = table[block[j]];
            }
        }
    }
    for (; i < count; ++i) block[i] = table[block[i]];
}

void convertBlock(uint8_t* block, uint16_t count) {
    const uint16_t convert = zeroTerminatedLength(block, count);
    convertNarrow(block, convertWide(block, convert), convert);
}


}  // namespace ptx::filter
