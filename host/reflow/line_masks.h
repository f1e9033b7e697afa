// A short line's columns as bit masks, one bit a column: which hold text,
// and which the signs of code, keys and sentences; and the counts of its
// letters, capitals, digits, words, rule signs and box characters. The line
// measure reads most lines from these instead of one character at a time. They are taken by the widest
// kernel the processor has; every kernel gives the same masks.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ptx::host::reflow {

// Bits set in x, without the processor's instruction, which the portable
// build may not assume (the library's call for it costs more than this).
inline uint32_t bits_set(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}

// What a byte's character is, as the line measure asks it.
enum ByteClass : uint8_t {
    kLetter = 1,
    kUpper = 2,
    kDigit = 4,
    kRuleSign = 8,
    kBox = 16,
    kSign = 32,     // takes part in the code and key signs: ; ( : = / * - > & | . , { }
    kVisible = 64,  // a character that takes a column and shows: not a space
    kUnread = 128,  // the masks do not read it: a control character, a byte of UTF-8
};

// What a byte's character is among the signs the measure looks for.
enum SignClass : uint8_t {
    kCodeSign = 1,   // a sign that ends a sign of program text, or a table's bar: ; ( = / * > & | { } and the box's bars
    kKeyBreak = 2,   // a sentence's sign, which no key holds before its ':' or '=': . , ; (
    kKeySign = 4,    // : =
    kRuleMark = 8,   // a sign rules are drawn of (kRuleSign)
    kBoxMark = 16,   // box drawing (kBox)
};

// The classes of the 256 byte values, aligned for the wide kernels' lookups.
struct alignas(64) ByteClasses {
    std::array<uint8_t, 256> of{};     // ByteClass
    std::array<uint8_t, 256> signs{};  // SignClass
};

// The longest line the masks hold.
constexpr std::size_t kMaskColumns = 256;
constexpr std::size_t kMaskWords = kMaskColumns / 64;

struct Columns {
    // One word more than the line can fill, always zero: a search that runs
    // off the line's end finds a column without text there.
    uint64_t w[kMaskWords + 1];

    bool test(std::size_t i) const { return (w[i / 64] >> (i % 64)) & 1; }
    // The first set column at or after i (kMaskColumns + 64 if none).
    std::size_t next(std::size_t i) const {
        std::size_t k = i / 64;
        uint64_t x = w[k] & (~uint64_t{0} << (i % 64));
        while (x == 0) {
            if (++k > kMaskWords) return (kMaskWords + 1) * 64;
            x = w[k];
        }
        return k * 64 + static_cast<std::size_t>(std::countr_zero(x));
    }
    // The first clear column at or after i.
    std::size_t next_clear(std::size_t i) const {
        std::size_t k = i / 64;
        uint64_t x = ~w[k] & (~uint64_t{0} << (i % 64));
        while (x == 0) x = ~w[++k];  // the last word is clear
        return k * 64 + static_cast<std::size_t>(std::countr_zero(x));
    }
    // The last set column before i, or -1.
    long prev(std::size_t i) const {
        if (i == 0) return -1;
        --i;
        long k = static_cast<long>(i / 64);
        uint64_t x = w[k] & (~uint64_t{0} >> (63 - i % 64));
        while (x == 0) {
            if (--k < 0) return -1;
            x = w[k];
        }
        return k * 64 + 63 - std::countl_zero(x);
    }
    bool operator==(const Columns&) const = default;
};

struct LineMasks {
    Columns visible;  // text, not spaces
    Columns codeSign, keyBreak, keySign;  // SignClass
    // How many columns hold text, letters, capitals and digits, how many
    // words begin (text after a space or at the line's start), how many rule
    // signs and box characters stand.
    uint32_t visibleCount, letterCount, upperCount, digitCount, wordCount, ruleCount, boxCount;
    bool operator==(const LineMasks&) const = default;
};

// Fills every word and count of m from the n bytes at p (n at most
// kMaskColumns, columns from n on clear); false when a byte is of class
// kUnread.
using LineMaskFn = bool (*)(const uint8_t* p, std::size_t n, const ByteClasses& classes, LineMasks& m);

struct LineMaskKernel {
    std::string_view name;
    bool (*supported)();
    LineMaskFn masks;
};

// Every kernel of the build, the portable one first.
std::span<const LineMaskKernel> line_mask_kernels();
// The kernel the measure uses: the widest the processor has, unless
// use_line_mask_kernel chose another.
const LineMaskKernel& line_mask_kernel();
// Makes the measure use `kernel` (one the processor supports); returns the
// one it used before.
const LineMaskKernel& use_line_mask_kernel(const LineMaskKernel& kernel);

namespace detail {
extern LineMaskFn chosen_line_masks;
}

// The masks, by the kernel in use.
inline bool line_masks(const uint8_t* p, std::size_t n, const ByteClasses& classes, LineMasks& m) {
    return detail::chosen_line_masks(p, n, classes, m);
}

}  // namespace ptx::host::reflow
