// The quick measure of a line against the one taken a character at a time,
// over random lines rich in what the rules look at: the two must give the
// same shape, field by field, or a decision could change with the path.
// Each kernel of the line masks runs them all, and gives the masks the
// portable one gives.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/code_page_lookup.h"
#include "reflow/line_masks.h"
#include "reflow/line_shape.h"

namespace ptx::host::reflow {
namespace {

using namespace std::string_view_literals;

// Pieces of the layouts the rules read: words, numbers and markers, code
// and key signs, rules, bars, file names, tabs; some that the quick path
// leaves to the other (control characters, UTF-8, a stray byte).
const std::string_view kPieces[] = {
    "word", "Word", "the", "WORDS", "x", "aaa", "12", "1.", "2.3", "2.1.", "(4)", "[b]", "a)", "b.", "I.", "iv)",
    "XII.", "-", "*", "+", "o", "--", "---------", "-=-=-=", "==", "____", "~~~", "###", "^^", "*_*", ";", ";;",
    "(", ")", "f(", "f(a,", "b);", "x);", "_(", "9(", ":", "::", "=", ":=", "->", "&&", "||", "/*", "*/", "{", "}",
    "|", "||", "a|b", "char*", "void**", "p*)", "x*,", "#define", "#if", "#", "#1", ".", "..", ",", "!", "?", "'",
    "\"", ")\"", "x.'", "NAME.EXT", "README.TXT", "A.B", ".EXE", "FILE.", "Key:", "Port:", "Key=", "=v", "e-",
    "com-", "-x", "DISCLAIMER", "<arg>", "$", "_", "~", "%", "@", "`", "\\", "\x7f",
    // tabs, which the quick path spreads to their stops
    "\t", "\t\t", "x\t", "p*\t", "\t;", "a\t|", " \t", "\tKey:",
    // the other path's
    "\t", "\f", "\x1b[1m", "\x07", "\x1a", "\0"sv, "caf\xC3\xA9", "\xE2\x94\x80\xE2\x94\x80",
    "\xE2\x94\x82", "\xE2\x80\xA2", "\xC2\xA6", "\xC2\xAF", "\xC2\xBB", "\xFF", "\xC3",
};

std::string random_line(std::mt19937& rng) {
    std::string line(rng() % 4 == 0 ? 0 : rng() % 14, ' ');
    const bool plain = rng() % 3 != 0;  // most lines stay on the quick path
    const std::size_t pieces = rng() % 25 == 0 ? 80 : rng() % 14;
    const std::size_t usable = plain ? std::size(kPieces) - 15 : std::size(kPieces);
    for (std::size_t k = 0; k < pieces; ++k) {
        line += kPieces[rng() % usable];
        const unsigned gap = rng() % 10;
        line.append(gap < 5 ? 1 : gap < 7 ? 0 : gap < 9 ? 2 : 3 + rng() % 12, ' ');
    }
    if (rng() % 3 == 0) line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

std::string fields(const LineShape& s) {
    std::ostringstream o;
    o << "blank " << s.blank << " ff " << s.formFeed << " esc " << s.escape << " rule " << s.ruleLine << " endsInRule "
      << s.endsInRule << " framed " << s.framed << " openCall " << s.openCall << " file " << s.fileName << " code "
      << s.codeLike << " key " << s.keyValue << " sentence " << s.sentenceEnd << " innerTab " << s.innerTab
      << " leadingTab " << s.leadingTab << " marker " << int(s.marker) << " markerEnd " << s.markerEnd << " gaps "
      << int(s.gapCount) << ":";
    for (std::size_t i = 0; i < s.gapCount; ++i) o << " " << s.gapStarts[i] << "-" << s.gapEnds[i];
    o << " widest " << int(s.widestGap) << "@" << s.widestGapStart << " box " << int(s.boxChars) << " bars "
      << int(s.barCount) << ":";
    for (std::size_t i = 0; i < s.barCount; ++i) o << " " << s.bars[i];
    o << " indent " << s.indent << " end " << s.end << " firstWord " << s.firstWord << " visible " << s.visible
      << " letters " << s.letters << " upper " << s.upper << " words " << s.words << " first " << uint32_t(s.first)
      << " last " << uint32_t(s.last) << " beforeLast " << uint32_t(s.beforeLast) << " attached " << s.lastAttached;
    return o.str();
}

class EveryMaskKernel : public testing::TestWithParam<const LineMaskKernel*> {
protected:
    void SetUp() override {
        if (!GetParam()->supported()) GTEST_SKIP() << GetParam()->name << " is not supported here";
        was_ = &use_line_mask_kernel(*GetParam());
    }
    void TearDown() override {
        if (was_ != nullptr) use_line_mask_kernel(*was_);
    }

private:
    const LineMaskKernel* was_ = nullptr;
};

std::vector<const LineMaskKernel*> mask_kernels() {
    std::vector<const LineMaskKernel*> all;
    for (const auto& k : line_mask_kernels()) all.push_back(&k);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryMaskKernel, testing::ValuesIn(mask_kernels()),
                         [](const auto& info) { return std::string(info.param->name); });

TEST_P(EveryMaskKernel, TheQuickMeasureIsTheMeasureOfEveryCharacter) {
    std::mt19937 rng(1990);
    for (int round = 0; round < 300000; ++round) {
        const std::string line = random_line(rng);
        const LineShape quick = measure_line(line);
        const LineShape slow = measure_line_per_character(line);
        if (!(quick == slow)) {
            FAIL() << "line \"" << line << "\"\n quick " << fields(quick) << "\n  slow " << fields(slow);
        }
    }
}

// Lines at the quick path's length limit and around it, and blank ones.
TEST_P(EveryMaskKernel, LinesOfEveryLengthAroundTheQuickPathsLimit) {
    std::mt19937 rng(7);
    for (std::size_t n = 0; n <= 300; ++n) {
        for (int k = 0; k < 20; ++k) {
            std::string line;
            while (line.size() < n) line.append(kPieces[rng() % 20]).append(rng() % 3, ' ');
            line.resize(n, ' ');
            if (k == 0) line.assign(n, ' ');
            if (k == 1) line.assign(n, '-');
            EXPECT_EQ(fields(measure_line(line)), fields(measure_line_per_character(line))) << n << " \"" << line << "\"";
        }
    }
}

// Bytes of a DOS code page that the rules read as more than a letter: box
// drawing and blocks, bullets, the closing guillemet, accented and Greek
// letters, a no-break space; and control characters, which the measure of
// bytes leaves to the other.
const std::string_view kHighPieces[] = {
    "\xC4\xC4\xC4", "\xCD\xCD", "\xB3", "\xBA", "\xDA\xC4\xBF", "\xDB\xDB", "\xB0\xB1\xB2", "\xF9", "\xFA", "\xFE",
    "\xAF", "\xAE", "\x82t\x82", "\x90", "\x81", "\xE0\xE1", "\xE2", "\xFF", "\xA6", "\xBB", "\xAB", "\x8E", "\xA8",
    // the other path's
    "\t", "\f", "\x1b", "\x07", "\0"sv,
};

std::string random_bytes(std::mt19937& rng) {
    std::string line(rng() % 4 == 0 ? 0 : rng() % 14, ' ');
    const bool plain = rng() % 4 != 0;
    const std::size_t pieces = rng() % 25 == 0 ? 70 : rng() % 14;
    for (std::size_t k = 0; k < pieces; ++k) {
        if (rng() % 3 == 0) {
            line += kHighPieces[rng() % (std::size(kHighPieces) - (plain ? 5 : 0))];
        } else {
            line += kPieces[rng() % (std::size(kPieces) - 15)];
        }
        const unsigned gap = rng() % 10;
        line.append(gap < 5 ? 1 : gap < 7 ? 0 : gap < 9 ? 2 : 3 + rng() % 12, ' ');
    }
    if (rng() % 3 == 0) line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

void append_utf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The bytes of a code page read as the measure of bytes reads them: the
// line its UTF-8 is.
TEST_P(EveryMaskKernel, TheMeasureOfBytesIsTheMeasureOfTheirCharacters) {
    std::mt19937 rng(437);
    for (const uint16_t page : {437, 850, 866, 1252}) {
        const UnicodeTable& table = *code_page_unicode(page);
        const ByteCharacters chars = byte_characters(table);
        int quick = 0;
        for (int round = 0; round < 60000; ++round) {
            const std::string line = random_bytes(rng);
            std::string utf8;
            bool control = false;
            for (const char ch : line) {
                const auto b = static_cast<unsigned char>(ch);
                control |= b < 0x20;
                append_utf8(utf8, b < 0x80 ? b : table[b]);
            }
            LineShape shape;
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
            if (!measure_line_bytes(bytes, chars, shape)) {
                EXPECT_TRUE(control || line.empty() || line.size() > 256) << page << " \"" << line << "\"";
                continue;
            }
            ++quick;
            const LineShape slow = measure_line_per_character(utf8);
            if (!(shape == slow)) {
                FAIL() << page << " line \"" << utf8 << "\"\n bytes " << fields(shape) << "\n  slow " << fields(slow);
            }
        }
        EXPECT_GT(quick, 30000) << page;  // most lines are the quick path's
    }
}

// Every kernel's masks and counts are the portable kernel's, for lines of
// every length up to the limit, with bytes of every class.
TEST(LineMasks, EveryKernelGivesThePortableMasks) {
    const ByteCharacters chars = byte_characters(*code_page_unicode(437));
    const LineMaskKernel& portable = line_mask_kernels()[0];
    std::mt19937 rng(64);
    for (const auto& kernel : line_mask_kernels()) {
        if (!kernel.supported()) continue;
        for (int round = 0; round < 20000; ++round) {
            std::string line = random_bytes(rng);
            line.resize(std::min<std::size_t>(line.size(), kMaskColumns));
            if (round % 7 == 0) line.resize(rng() % (kMaskColumns + 1), static_cast<char>(rng() % 256));
            const auto* p = reinterpret_cast<const uint8_t*>(line.data());
            LineMasks want, got;
            const bool ok = portable.masks(p, line.size(), chars.classes, want);
            ASSERT_EQ(kernel.masks(p, line.size(), chars.classes, got), ok) << kernel.name << " \"" << line << "\"";
            if (ok) {
                ASSERT_TRUE(got == want) << kernel.name << " \"" << line << "\"";
            }
        }
    }
}

// The wide kernels read a line's first and last bytes their own way, by its
// length: every length up to the limit, with bytes of every class in every
// column (now and then a control character, which no kernel reads).
TEST(LineMasks, EveryKernelGivesThePortableMasksAtEveryLength) {
    const ByteCharacters chars = byte_characters(*code_page_unicode(437));
    const LineMaskKernel& portable = line_mask_kernels()[0];
    std::mt19937 rng(32);
    for (const auto& kernel : line_mask_kernels()) {
        if (!kernel.supported()) continue;
        for (std::size_t n = 0; n <= kMaskColumns; ++n) {
            for (int round = 0; round < 100; ++round) {
                std::string line(n, ' ');
                for (char& c : line) {
                    const unsigned r = rng() % 16;
                    if (r < 9) c = static_cast<char>(0x21 + rng() % 95);
                    else if (r == 9) c = static_cast<char>(0x80 + rng() % 128);
                    else if (r == 10 && round % 2 == 0) c = static_cast<char>(0x80 + rng() % 128);
                }
                if (n > 0 && round % 10 == 0) line[rng() % n] = static_cast<char>(rng() % 32);
                const auto* p = reinterpret_cast<const uint8_t*>(line.data());
                LineMasks want, got;
                const bool ok = portable.masks(p, n, chars.classes, want);
                ASSERT_EQ(kernel.masks(p, n, chars.classes, got), ok) << kernel.name << " " << n << " \"" << line << "\"";
                if (ok) {
                    ASSERT_TRUE(got == want) << kernel.name << " " << n << " \"" << line << "\"";
                }
            }
        }
    }
}

}  // namespace
}  // namespace ptx::host::reflow
