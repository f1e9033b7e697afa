// The buffered character source: the import file's characters one at a time,
// converted from OEM to ANSI a block at a time, with one character of give
// back and a look-ahead for the line-break policy.
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "character_source_inline.h"
#include "code_page.h"
#include "filter.h"
#include "wfs.h"

namespace {

constexpr uint16_t kBlockSize = 1024;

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
// many bytes it converted. Each byte above 127 is looked up by its low
// nibble in the sixteen table entries of its high nibble; bytes below 128
// stay as they are (the caller checked that the table leaves them so).
__attribute__((target("avx2"))) uint16_t convertAvx2(uint8_t* block, uint16_t count, const uint8_t* table) {
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    __m256i rows[8];
    for (int r = 0; r < 8; ++r) {
        rows[r] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 128 + 16 * r)));
    }
    uint16_t i = 0;
    for (; i + 32 <= count; i = static_cast<uint16_t>(i + 32)) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i));
        if (_mm256_movemask_epi8(bytes) == 0) continue;  // all below 128
        const __m256i low = _mm256_and_si256(bytes, lowNibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowNibble);
        // The rows are disjoint, so their lookups are simply or-ed together.
        // (No blendv: g++ 12 gets it wrong under -funsigned-char.)
        __m256i mapped = _mm256_setzero_si256();
        __m256i anyRow = _mm256_setzero_si256();
        for (int r = 0; r < 8; ++r) {
            const __m256i inRow = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(8 + r)));
            mapped = _mm256_or_si256(mapped, _mm256_and_si256(inRow, _mm256_shuffle_epi8(rows[r], low)));
            anyRow = _mm256_or_si256(anyRow, inRow);
        }
        const __m256i out = _mm256_or_si256(mapped, _mm256_andnot_si256(anyRow, bytes));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i), out);
    }
    return i;
}

bool haveAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

// OemToAnsi on a block that need not be zero-terminated: the conversion ends
// at the first zero byte, as the zero-terminated service does, but never
// reads past the bytes the block holds.
void convertBlock(uint8_t* block, uint16_t count) {
    const void* zero = std::memchr(block, 0, count);
    const uint16_t convert =
        zero ? static_cast<uint16_t>(static_cast<const uint8_t*>(zero) - block) : count;
    const uint8_t* const table = ptx::plat::kOemToAnsi;
    static const bool skipAscii = asciiUnchanged(table);
    uint16_t i = 0;
#if defined(PTX_HAVE_AVX2_CONVERSION)
    static const bool wide = skipAscii && haveAvx2();
    if (wide) i = convertAvx2(block, convert, table);
#endif
    if (skipAscii) {
        constexpr uint64_t kHighs = 0x8080808080808080ull;
        for (; i + 8 <= convert; i = static_cast<uint16_t>(i + 8)) {
            uint64_t word;
            std::memcpy(&word, block + i, sizeof word);
            for (uint64_t high = word & kHighs; high != 0; high &= high - 1) {
                const int j = i + (__builtin_ctzll(high) >> 3);
                block[j] = table[block[j]];
            }
        }
    }
    for (; i < convert; ++i) block[i] = table[block[i]];
}

}  // namespace

int16_t getChar(ImportState* pState) { return ptx::filter::takeChar(pState); }

void ungetChar(ImportState* pState) { ptx::filter::giveBackChar(pState); }

int16_t NextTextOnlyBlock(ImportState* pState) {
    pState->fError = 0;
    // The count out-parameter starts at what the take left, so a read that
    // delivers nothing and stores nothing leaves the buffer counted empty.
    uint16_t count = static_cast<uint16_t>(pState->fileBufCnt);
    const uint16_t status = FMSeqRead(&pState->fileSpec, kBlockSize, pState->FileBuf, &count);
    pState->fError = static_cast<int16_t>(status);
    if (status != 0) {
        // The block stays used up. The count is not left below zero: a lasting
        // fault would otherwise walk it down one take at a time until it
        // wrapped and served stale bytes from past the buffer.
        pState->fileBufCnt = 0;
        return END_MARKER;
    }
    if (count > kBlockSize) count = kBlockSize;  // never trust a count past the buffer
    if (count == 0) {
        // A success that delivered nothing would have the take read again at
        // once, for ever: it is the end of the file.
        pState->fError = FM_EOF;
        pState->fileBufCnt = 0;
        return END_MARKER;
    }
    pState->fileBufCnt = static_cast<int16_t>(count);
    pState->pFileBuf = ptx::plat::near_addr(pState->FileBuf);
    convertBlock(pState->FileBuf, count);
    return ptx::filter::takeChar(pState);
}

int16_t peekChar(ImportState* pState) {
    int16_t ch = ptx::filter::takeChar(pState);
    if (ch == '\n') ch = ptx::filter::takeChar(pState);
    if (ch != END_MARKER) ptx::filter::giveBackChar(pState);
    return ch;
}

void RemoveSpTab(ImportState* pState) {
    int16_t ch = ptx::filter::takeChar(pState);
    while (ch == '\t' || ch == ' ' || ch == '\n') ch = ptx::filter::takeChar(pState);
    if (ch != END_MARKER) ptx::filter::giveBackChar(pState);
}
