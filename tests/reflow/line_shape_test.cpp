// The quick measure of a line against the one taken a character at a time,
// over random lines rich in what the rules look at: the two must give the
// same shape, field by field, or a decision could change with the path.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "reflow/line_shape.h"

namespace ptx::host::reflow {
namespace {

// Pieces of the layouts the rules read: words, numbers and markers, code
// and key signs, rules, bars, file names; some that the quick path leaves
// to the other (tabs, control characters, UTF-8, a stray byte).
const char* const kPieces[] = {
    "word", "Word", "the", "WORDS", "x", "aaa", "12", "1.", "2.3", "2.1.", "(4)", "[b]", "a)", "b.", "I.", "iv)",
    "XII.", "-", "*", "+", "o", "--", "---------", "-=-=-=", "==", "____", "~~~", "###", "^^", "*_*", ";", ";;",
    "(", ")", "f(", "f(a,", "b);", "x);", "_(", "9(", ":", "::", "=", ":=", "->", "&&", "||", "/*", "*/", "{", "}",
    "|", "||", "a|b", "char*", "void**", "p*)", "x*,", "#define", "#if", "#", "#1", ".", "..", ",", "!", "?", "'",
    "\"", ")\"", "x.'", "NAME.EXT", "README.TXT", "A.B", ".EXE", "FILE.", "Key:", "Port:", "Key=", "=v", "e-",
    "com-", "-x", "DISCLAIMER", "<arg>", "$", "_", "~", "%", "@", "`", "\\", "\x7f",
    // the other path's
    "\t", "\f", "\x1b[1m", "\x07", "\x1a", std::string("\0", 1).c_str(), "caf\xC3\xA9", "\xE2\x94\x80\xE2\x94\x80",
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

TEST(LineShape, TheQuickMeasureIsTheMeasureOfEveryCharacter) {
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
TEST(LineShape, LinesOfEveryLengthAroundTheQuickPathsLimit) {
    std::mt19937 rng(7);
    for (std::size_t n = 0; n <= 300; ++n) {
        for (int k = 0; k < 20; ++k) {
            std::string line;
            while (line.size() < n) line += kPieces[rng() % 20] + std::string(rng() % 3, ' ');
            line.resize(n, ' ');
            if (k == 0) line.assign(n, ' ');
            if (k == 1) line.assign(n, '-');
            EXPECT_EQ(fields(measure_line(line)), fields(measure_line_per_character(line))) << n << " \"" << line << "\"";
        }
    }
}

}  // namespace
}  // namespace ptx::host::reflow
