/*
 * Takes a line's masks and counts with the baseline kernel, and chooses at run time which kernel
 * the measure uses. line_masks() calls through a pointer that first leads to choose_then_mask;
 * that call picks the widest supported kernel and puts its function in the pointer, so later calls
 * reach it directly. The kernel chosen and the pointer are shared state and are set together, here
 * by the first choice or by use_line_mask_kernel.
 */
#include "reflow/line_masks.h"

#include <cstring>

#include "reflow/line_masks_avx2.h"
#include "reflow/line_masks_avx512.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ptx::host::reflow {

namespace {

// Sixteen columns a step where SSE2 is (every x86-64): ASCII by its ranges,
// the few other bytes by their classes.
bool line_masks_portable(const uint8_t* p, std::size_t n, const ByteClasses& classes, LineMasks& m) {
    // Letters, capitals and digits are counted; only the signs' columns
    // outlive the count.
    Columns letter, upper, digit;
    // The loops below only add bits, so each word has to start clear. The bound takes in the spare
    // last word, where the searches of Columns end.
    for (std::size_t k = 0; k <= kMaskWords; ++k) m.visible.w[k] = upper.w[k] = letter.w[k] = digit.w[k] = 0;
#if defined(__SSE2__)
    alignas(16) uint8_t buf[kMaskColumns];
    // Rounded up to whole steps: 20 bytes become 32. The copy keeps the loads from reading past
    // the line's end, and n of at most kMaskColumns keeps it inside the buffer.
    const std::size_t padded = (n + 15) / 16 * 16;
    std::memcpy(buf, p, n);
    std::memset(buf + n, ' ', padded - n);  // spaces: no text
    for (std::size_t j = 0; j < padded; j += 16) {
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(buf + j));
        // The compares are strict, so each bound is moved out by one. They are signed too: bytes
        // from 0x80 are negative and fall in none of the ASCII ranges.
        const auto in = [&](char lo, char hi) {
            return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(lo - 1))),
                                 _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(hi + 1))));
        };
        const auto bits = [](__m128i v) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v))); };
        const std::size_t k = j / 64, at = j % 64;
        // Bytes from 0x80 are negative as signed: below 0x20 catches them too.
        const uint64_t odd = bits(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
        if (odd != 0) {
            // Takes the set bits from the lowest up, each turn clearing the one just read: 1010
            // gives column 1, then 3.
            for (uint64_t rest = odd; rest != 0; rest &= rest - 1) {
                const auto i = static_cast<std::size_t>(std::countr_zero(rest));
                const uint8_t c = classes.of[buf[j + i]];
                // The masks are left half filled here, so a caller must not read m after false.
                if (c & kUnread) return false;
                const uint64_t bit = uint64_t{1} << (at + i);
                if (c & kVisible) m.visible.w[k] |= bit;
                if (c & kLetter) letter.w[k] |= bit;
                if (c & kUpper) upper.w[k] |= bit;
                if (c & kDigit) digit.w[k] |= bit;
            }
        }
        const __m128i ascii = _mm_cmpgt_epi8(x, _mm_set1_epi8(0x1F));
        // Bytes above 0x1F as signed, less the space. The odd bytes are not among them, so nothing
        // the loop above decided is changed.
        const __m128i vis = _mm_andnot_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), ascii);
        const __m128i up = in('A', 'Z');
        m.visible.w[k] |= bits(vis) << at;
        upper.w[k] |= bits(up) << at;
        letter.w[k] |= bits(_mm_or_si128(up, in('a', 'z'))) << at;
        digit.w[k] |= bits(in('0', '9')) << at;
    }
#else
    for (std::size_t j = 0; j < n; ++j) {
        const uint8_t c = classes.of[p[j]];
        if (c & kUnread) return false;
        const uint64_t bit = uint64_t{1} << (j % 64);
        const std::size_t k = j / 64;
        if (c & kVisible) m.visible.w[k] |= bit;
        if (c & kLetter) letter.w[k] |= bit;
        if (c & kUpper) upper.w[k] |= bit;
        if (c & kDigit) digit.w[k] |= bit;
    }
#endif
    // The signs, among the columns of text that are neither letters nor digits.
    m.ruleCount = m.boxCount = 0;
    for (std::size_t k = 0; k <= kMaskWords; ++k) m.codeSign.w[k] = m.keyBreak.w[k] = m.keySign.w[k] = 0;
    // 65 bytes reach two words, 64 only one.
    const std::size_t used = (n + 63) / 64;  // the words the line reaches; the others are clear
    m.visibleCount = m.letterCount = m.upperCount = m.digitCount = m.wordCount = 0;
    for (std::size_t k = 0; k < used; ++k) {
        // The padding was spaces and set no visible bit, so p is read only inside the line.
        for (uint64_t rest = m.visible.w[k] & ~(letter.w[k] | digit.w[k]); rest != 0; rest &= rest - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(rest));
            const uint8_t c = classes.signs[p[k * 64 + i]];
            const uint64_t bit = uint64_t{1} << i;
            if (c & kCodeSign) m.codeSign.w[k] |= bit;
            if (c & kKeyBreak) m.keyBreak.w[k] |= bit;
            if (c & kKeySign) m.keySign.w[k] |= bit;
            m.ruleCount += (c & kRuleMark) != 0;
            m.boxCount += (c & kBoxMark) != 0;
        }
        // The column just before this word, so that a run of text crossing from column 63 to 64 is
        // counted as one word.
        const uint64_t carry = k > 0 ? m.visible.w[k - 1] >> 63 : 0;
        m.visibleCount += bits_set(m.visible.w[k]);
        m.letterCount += bits_set(letter.w[k]);
        m.upperCount += bits_set(upper.w[k]);
        m.digitCount += bits_set(digit.w[k]);
        // A word begins at a column of text with none before it: "ab c" has columns 0, 1 and 3
        // set, and only 0 and 3 remain, two words.
        m.wordCount += bits_set(m.visible.w[k] & ~((m.visible.w[k] << 1) | carry));
    }
    return true;
}

// Ordered from the narrowest to the widest, since widest() searches from the end. The portable one
// is always supported and ends that search.
constexpr LineMaskKernel kKernels[] = {
    {"portable", [] { return true; }, line_masks_portable},
    {"avx2", line_masks_avx2_supported, line_masks_avx2},
    {"avx512", line_masks_avx512_supported, line_masks_avx512},
};

const LineMaskKernel& widest() {
    for (std::size_t i = std::size(kKernels); i-- > 0;) {
        if (kKernels[i].supported()) return kKernels[i];
    }
    return kKernels[0];
}

const LineMaskKernel* chosen = nullptr;

// The first line measured chooses the kernel (whatever the order in which
// static objects are made).
bool choose_then_mask(const uint8_t* p, std::size_t n, const ByteClasses& classes, LineMasks& m) {
    // line_mask_kernel() replaces the pointer that led here, then this first line is masked by the
    // kernel it chose.
    return line_mask_kernel().masks(p, n, classes, m);
}

}  // namespace

namespace detail {
LineMaskFn chosen_line_masks = choose_then_mask;
}  // namespace detail

std::span<const LineMaskKernel> line_mask_kernels() { return kKernels; }

const LineMaskKernel& line_mask_kernel() {
    if (chosen == nullptr) {
        chosen = &widest();
        detail::chosen_line_masks = chosen->masks;
    }
    return *chosen;
}

// Asks for the current kernel first, which makes the choice if none was made, so there is always
// one to return and later restore. The address is kept: `kernel` must live as long as it is in
// use.
const LineMaskKernel& use_line_mask_kernel(const LineMaskKernel& kernel) {
    const LineMaskKernel& was = line_mask_kernel();
    chosen = &kernel;
    detail::chosen_line_masks = kernel.masks;
    return was;
}

}  // namespace ptx::host::reflow
