/*
 * Escapes text 32 bytes at a time: literal bytes are copied in bulk, and the first other byte in a
 * vector is replaced by its form from the table. The scan then resumes just after that byte, and
 * the portable version finishes what is shorter than a vector. On processors other than x86 the
 * same two functions exist, but has_avx2 says no and the work goes to the portable version.
 */
#include <cstring>

#include "escaped_text.h"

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

// Call it only when has_avx2 is true. The output needs room beyond the bytes reported as written,
// because whole vectors and full-length forms are stored even where fewer bytes count.
__attribute__((target("avx2"))) EscapeResult escape_text_avx2(const EscapeTable& table, const uint8_t* text,
                                                               std::size_t n, char* out) {
    const LiteralBytes& lit = table.literal;
    const __m256i belowPrintable = _mm256_set1_epi8(0x1F);
    const __m256i del = _mm256_set1_epi8(0x7F);
    const __m256i s0 = _mm256_set1_epi8(static_cast<char>(lit.specials[0]));
    const __m256i s1 = _mm256_set1_epi8(static_cast<char>(lit.specials[1]));
    const __m256i s2 = _mm256_set1_epi8(static_cast<char>(lit.specials[2]));
    const __m256i s3 = _mm256_set1_epi8(static_cast<char>(lit.specials[3]));
    const __m256i c0 = _mm256_set1_epi8(static_cast<char>(lit.controls[0]));
    const __m256i c1 = _mm256_set1_epi8(static_cast<char>(lit.controls[1]));

    char* d = out;
    std::size_t i = 0;
    // A load happens only with 32 bytes left, so nothing past the end of text is read.
    while (i + 32 <= n) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        // A signed compare: 0x20 to 0x7F pass, bytes from 0x80 are negative.
        const __m256i printable = _mm256_cmpgt_epi8(v, belowPrintable);
        const __m256i control = _mm256_or_si256(_mm256_cmpeq_epi8(v, c0), _mm256_cmpeq_epi8(v, c1));
        const __m256i special = _mm256_or_si256(
            _mm256_cmpeq_epi8(v, del),
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, s0), _mm256_cmpeq_epi8(v, s1)),
                            _mm256_or_si256(_mm256_cmpeq_epi8(v, s2), _mm256_cmpeq_epi8(v, s3))));
        // Special wins over printable and control, which is how 0x7F and the four special bytes
        // drop out.
        const __m256i literal = _mm256_andnot_si256(special, _mm256_or_si256(printable, control));
        const auto others = ~static_cast<uint32_t>(_mm256_movemask_epi8(literal));
        // The whole vector goes out; what follows the first byte that is not
        // literal is overwritten by its form and the next vector.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
        if (others == 0) {
            i += 32;
            d += 32;
            continue;
        }
        // The lowest set bit is the first byte that is not literal: if that is byte 5, five bytes
        // are kept and its form goes over the sixth. The count is undefined for zero, which the
        // test above has excluded.
        const auto k = static_cast<std::size_t>(__builtin_ctz(others));
        i += k;
        d += k;
        const uint8_t b = text[i];
        const uint8_t len = table.length[b];
        // A stop byte is neither consumed nor written; the caller finds it at the returned
        // position.
        if (len == kStopByte) return {i, static_cast<std::size_t>(d - out)};
        // A copy of constant size avoids a variable-length one; d advances only by the form's real
        // length.
        std::memcpy(d, table.form[b].data(), kMaxEscapeLength);
        d += len;
        ++i;
    }
    // The tail counts from its own start, so both totals are added to what the loop did.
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
