/*
 * Takes the line masks 64 columns a step, finding the classes of each byte, ASCII or not, by
 * lookup in the two 256-entry tables. Only the kernel function is compiled for these instructions,
 * so line_masks_avx512_supported() has to be true before it is called. Where the build is not for
 * x86-64, the stubs at the end report no support, and the kernel is not chosen.
 */
#include "reflow/line_masks_avx512.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ptx::host::reflow {

#if defined(__x86_64__)

bool line_masks_avx512_supported() {
    // The processor is asked once and the answer kept.
    static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return yes;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt"))) bool line_masks_avx512(const uint8_t* p, std::size_t n,
                                                                               const ByteClasses& classes,
                                                                               LineMasks& m) {
    const auto* t = classes.of.data();
    // These loads need 64-byte alignment, which ByteClasses declares; the second table follows 256
    // bytes after the first and so keeps it.
    const __m512i t0 = _mm512_load_si512(t), t1 = _mm512_load_si512(t + 64);
    const __m512i t2 = _mm512_load_si512(t + 128), t3 = _mm512_load_si512(t + 192);
    const auto* u = classes.signs.data();
    const __m512i u0 = _mm512_load_si512(u), u1 = _mm512_load_si512(u + 64);
    const __m512i u2 = _mm512_load_si512(u + 128), u3 = _mm512_load_si512(u + 192);
    const __m512i codeSign = _mm512_set1_epi8(kCodeSign), keyBreak = _mm512_set1_epi8(kKeyBreak);
    const __m512i keySign = _mm512_set1_epi8(kKeySign), rule = _mm512_set1_epi8(kRuleMark);
    const __m512i box = _mm512_set1_epi8(kBoxMark);
    const __m512i unread = _mm512_set1_epi8(static_cast<char>(kUnread));
    const __m512i visible = _mm512_set1_epi8(kVisible), letter = _mm512_set1_epi8(kLetter);
    const __m512i upper = _mm512_set1_epi8(kUpper), digit = _mm512_set1_epi8(kDigit);
    std::size_t k = 0;
    uint64_t visibleCount = 0, letterCount = 0, upperCount = 0, digitCount = 0, wordCount = 0, carry = 0;
    uint64_t ruleCount = 0, boxCount = 0;
    for (std::size_t j = 0; j < n; j += 64, ++k) {
        const std::size_t left = n - j;
        // A shift by 64 is undefined, so a full step has its own case. With 5 bytes left the mask
        // is 11111.
        const __mmask64 in = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
        // Past the line's end a zero byte, whose class is no text (zero
        // bytes inside the line are unread, and caught before that).
        const __m512i x = _mm512_maskz_loadu_epi8(in, p + j);
        // Each lookup takes a byte's low seven bits as an index into 128 entries, and its top bit
        // then picks the half: 0x41 reads entry 65 of the low half, 0xC1 entry 65 of the high
        // half, which is entry 193 of the table.
        const __m512i low = _mm512_permutex2var_epi8(t0, x, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, x, t3);
        const __mmask64 top = _mm512_movepi8_mask(x);
        const __m512i c = _mm512_mask_blend_epi8(top, low, high);
        const __m512i sign = _mm512_mask_blend_epi8(top, _mm512_permutex2var_epi8(u0, x, u1),
                                                    _mm512_permutex2var_epi8(u2, x, u3));
        // Limited to the line's own columns, or the zeros filled in past its end would refuse the
        // line.
        if (_mm512_mask_test_epi8_mask(in, c, unread) != 0) return false;
        const uint64_t vis = _mm512_test_epi8_mask(c, visible), let = _mm512_test_epi8_mask(c, letter);
        const uint64_t up = _mm512_test_epi8_mask(c, upper), dig = _mm512_test_epi8_mask(c, digit);
        m.visible.w[k] = vis;
        visibleCount += _mm_popcnt_u64(vis);
        letterCount += _mm_popcnt_u64(let);
        upperCount += _mm_popcnt_u64(up);
        digitCount += _mm_popcnt_u64(dig);
        // Columns of text with none before them; carry brings the last column of the previous
        // step, so a word crossing two steps counts once.
        wordCount += _mm_popcnt_u64(vis & ~((vis << 1) | carry));
        carry = vis >> 63;
        // Letters and digits are not masked out here, so the result matches the other kernels only
        // while the sign table gives them no sign.
        m.codeSign.w[k] = _mm512_test_epi8_mask(sign, codeSign);
        m.keyBreak.w[k] = _mm512_test_epi8_mask(sign, keyBreak);
        m.keySign.w[k] = _mm512_test_epi8_mask(sign, keySign);
        ruleCount += _mm_popcnt_u64(_mm512_test_epi8_mask(sign, rule));
        boxCount += _mm_popcnt_u64(_mm512_test_epi8_mask(sign, box));
    }
    // k is now the number of words filled: 100 bytes leave it at 2, and words 2 to 4 are cleared.
    // A full line still has its spare word cleared here.
    for (; k <= kMaskWords; ++k) {
        m.visible.w[k] = m.codeSign.w[k] = m.keyBreak.w[k] = m.keySign.w[k] = 0;
    }
    // No count exceeds the line's 256 columns, so nothing is lost in narrowing.
    m.ruleCount = static_cast<uint32_t>(ruleCount);
    m.boxCount = static_cast<uint32_t>(boxCount);
    m.visibleCount = static_cast<uint32_t>(visibleCount);
    m.letterCount = static_cast<uint32_t>(letterCount);
    m.upperCount = static_cast<uint32_t>(upperCount);
    m.digitCount = static_cast<uint32_t>(digitCount);
    m.wordCount = static_cast<uint32_t>(wordCount);
    return true;
}

#else

bool line_masks_avx512_supported() { return false; }
bool line_masks_avx512(const uint8_t*, std::size_t, const ByteClasses&, LineMasks&) { return false; }

#endif

}  // namespace ptx::host::reflow
