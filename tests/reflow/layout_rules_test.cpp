// The reflow's rules as a table of small line patterns: the lines of a
// layout, the decision at each line end, and the rule that makes the one
// decision the pattern is about.
#include <gtest/gtest.h>

#include <random>

#include "reflow_lines.h"

namespace ptx::host::reflow {
namespace {

using testing::breaks_of;
using testing::reflow_lines;

struct Pattern {
    const char* name;
    std::vector<std::string> lines;
    const char* breaks;  // J, H or K at each line end between two lines
    std::size_t at;      // the line end the pattern is about...
    Rule rule;           // ...and the rule that decides it
};

// Prose wrapped near column 76, as most files are.
const std::string kWrapped1 = "The program reads the whole file into memory before it starts, so a large";
const std::string kWrapped2 = "file needs a machine with enough memory; the disk is not read again while";
const std::string kWrapped3 = "it works, and nothing is written until the last block has been checked.";

const Pattern kPatterns[] = {
    {"heading then prose", {"INTRODUCTION", kWrapped1, kWrapped2, kWrapped3}, "KJJ", 0, Rule::Heading},
    {"underlined heading", {"Disclaimer", "----------", kWrapped1, kWrapped2}, "KKJ", 0, Rule::Underline},
    {"rule before text", {"------------------------------------", "THIS PROGRAM is provided as is.", kWrapped1},
     "KK", 0, Rule::RuleLine},
    {"hanging list",
     {"  1. The first item is long enough to wrap around the right margin of the",
      "     screen, and goes on below its own text, not below its number.",
      "  2. The second item is short.", "  3. So is the third."},
     "JKK", 1, Rule::ListItem},
    {"bullets of the code page", {"\u2022 disks", "\u2022 tapes", "\u2022 cards"}, "KK", 0, Rule::ListItem},
    {"hyphenated list", {"- one thing", "- another thing"}, "K", 0, Rule::ListItem},
    {"lettered and roman items", {"a) the first choice", "b) the second choice", "iv) a fourth one"}, "KK", 1,
     Rule::ListItem},
    {"entries that begin with the same sign",
     {"           -added Winbond W39V040A (LPC) and W39L040A chips, and a few more of the kind",
      "           -added support for the Asus flash interface"},
     "K", 0, Rule::SameStart},
    {"column-1 table",
     {"FORMAT.COM     6144   3-08-83  12:00p", "SYS.COM        1408   3-08-83  12:00p",
      "CHKDSK.COM     6400   3-08-83  12:00p"},
     "KK", 0, Rule::Table},
    {"bar table", {"Soyo          | 5EMA+ v1.1         | Apollo MVP3", "Mercury/Kobian| KOB 630E FSFx r1.1 | SiS630"}, "K",
     0, Rule::Table},
    {"row with its other cells empty",
     {"  History                        (New information, please take a look)", "  Introduction", "  Disclaimer"},
     "KK", 0, Rule::Table},
    {"definition that wraps under its column",
     {"  Lock        : This function locks (protects) your account so that no one",
      "                can change it by mistake."},
     "J", 0, Rule::Wrapped},
    {"tab table", {"Name\tSize\tDate", "ONE\t12\t1990", "TWO\t34\t1991"}, "KK", 1, Rule::Table},
    {"centred title",
     {"                               The Great Program", "                                  Version 1.0", kWrapped1,
      kWrapped2},
     "KKJ", 0, Rule::Centred},
    {"code block", {"  int main(void)", "  {", "      return 0;", "  }"}, "KKK", 2, Rule::Code},
    {"pascal assignments", {"   Flags  := 0;   {sector mode}", "   Size := 128;"}, "K", 0, Rule::Code},
    {"key and value", {"Port: 220h", "IRQ: 5", "DMA: 1"}, "KK", 0, Rule::KeyValue},
    {"word split at a hyphen", {kWrapped1 + " com-", "pound word goes on here."}, "H", 0, Rule::HyphenSplit},
    {"a dash is no split", {kWrapped1 + " -", "and the sentence goes on after it."}, "J", 0, Rule::Wrapped},
    {"rule ending in a hyphen is no split", {"DISCLAIMER -----", "THIS PROGRAM is provided"}, "K", 0,
     Rule::RuleLine},
    {"first-line indents",
     {"     The first paragraph starts indented and wraps around the margin of",
      "the screen, its second line flush left, and it ends here with more words.",
      "     The second paragraph starts indented again."},
     "JK", 1, Rule::FirstLineIndent},
    {"hanging paragraph leaves its indent",
     {"Note  This program reads the whole file into memory before it starts, so a",
      "      large file needs a machine with enough memory of its own, and it is",
      "      never written to disk.", "Then the next paragraph begins at the margin."},
     "JJK", 2, Rule::Outdent},
    {"a sentence ends inside a paragraph", {kWrapped1, "file needs a machine with enough memory to hold it all.", "The disk is not read again."}, "JJ", 1,
     Rule::Wrapped},
    {"short line after a sentence", {kWrapped1, "file needs memory.", "The next paragraph starts here."}, "JK", 1,
     Rule::ShortLine},
    {"word that would have fit", {"Copyright 1990 by the Author", "All rights reserved"}, "K", 0, Rule::Heading},
    {"wrapped prose", {kWrapped1, kWrapped2, kWrapped3}, "JJ", 0, Rule::Wrapped},
    {"box art",
     {"\u250C\u2500\u2500\u2500\u2500\u2510", "\u2502 hi \u2502", "\u2514\u2500\u2500\u2500\u2500\u2518"}, "KK",
     1, Rule::BoxArt},
    {"ANSI escape art", {"\x1b[1;33m  *  \x1b[0m", "\x1b[1;32m *** \x1b[0m"}, "K", 0, Rule::BoxArt},
    {"form feed", {kWrapped1, "\f" + kWrapped2}, "K", 0, Rule::FormFeed},
};

void PrintTo(const Pattern& p, std::ostream* os) { *os << p.name; }

class LayoutPatterns : public ::testing::TestWithParam<Pattern> {};

TEST_P(LayoutPatterns, DecidesEachLineEnd) {
    const Pattern& p = GetParam();
    const auto d = reflow_lines(p.lines);
    ASSERT_EQ(d.size(), p.lines.size());
    EXPECT_EQ(breaks_of(d), p.breaks);
    ASSERT_LT(p.at + 1, d.size());
    EXPECT_EQ(rule_name(d[p.at].after.rule), rule_name(p.rule)) << "at line end " << p.at;
}

std::string pattern_name(const ::testing::TestParamInfo<Pattern>& info) {
    std::string n;
    for (const char* s = info.param.name; *s; ++s) n.push_back(std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_');
    return n;
}

INSTANTIATE_TEST_SUITE_P(Rules, LayoutPatterns, ::testing::ValuesIn(kPatterns), pattern_name);

// Every way of asking the rules gives the same decision: from the two
// shapes, from their signs, from the lines' facts, and as presumed under
// the file's layout for each kind of line end before; over random lines,
// each line end before, margins and layouts.
TEST(LayoutRules, EveryWayOfAskingDecidesAlike) {
    std::mt19937 rng(23);
    const char* pieces[] = {"word", "Word", "the", "1.", "a)", "-", "*", "--------", "f(a,", "b);", ":", "x:", "  ",
                            "    ", "\t", "x-", ".", "NAME.EXT", "|", "=", "{", "/*", "\u2500\u2500", "IV.", ","};
    std::vector<LineShape> shapes;
    for (int l = 0; l < 400; ++l) {
        std::string line(rng() % 12, ' ');
        const int words = static_cast<int>(rng() % 16);
        for (int k = 0; k < words; ++k) line += std::string(pieces[rng() % std::size(pieces)]) + " ";
        if (rng() % 3 == 0) line += pieces[rng() % std::size(pieces)];
        shapes.push_back(measure_line(line));
    }
    // The line end before as the engine decides it: each rule with the
    // decision it makes.
    std::vector<LineBreakDecision> before;
    for (int r = 0; r <= static_cast<int>(Rule::Wrapped); ++r) {
        const auto rule = static_cast<Rule>(r);
        const LineBreak kind = rule == Rule::Wrapped                                  ? LineBreak::Join
                               : rule == Rule::LongLine || rule == Rule::HyphenSplit ? LineBreak::JoinNoSpace
                                                                                      : LineBreak::Keep;
        before.push_back({kind, rule});
    }
    for (int trial = 0; trial < 20000; ++trial) {
        const LineShape& line = shapes[rng() % shapes.size()];
        const LineShape& next = shapes[rng() % shapes.size()];
        if (line.blank || next.blank) continue;
        const bool beforeBlank = rng() % 4 == 0;
        const LineBreakDecision beforeBreak = before[rng() % before.size()];
        const auto width = static_cast<uint16_t>(40 + rng() % 100);
        const bool justified = rng() % 2, indentParagraphs = rng() % 2;
        const BreakContext c{beforeBlank, beforeBreak, line, next, width, justified, indentParagraphs};
        const LineBreakDecision d = decide_line_break(c);
        const LinePairSigns signs = line_pair_signs(line, next);
        const LineFacts f = line_facts(line), g = line_facts(next);
        const PresumedBreak p = presume_line_break(f, g, signs, layout_word(width, justified, indentParagraphs));
        const LineBreakDecision ways[] = {
            decide_line_break(c, signs),
            decide_line_break(BreakFacts{beforeBlank, beforeBreak, f, g, width, justified, indentParagraphs}, signs),
            p.after[before_kind(beforeBlank, beforeBreak)],
        };
        for (std::size_t w = 0; w < std::size(ways); ++w) {
            ASSERT_EQ(rule_name(ways[w].rule), rule_name(d.rule)) << "way " << w << ", trial " << trial;
            ASSERT_EQ(ways[w].kind, d.kind) << "way " << w << ", trial " << trial;
        }
        ASSERT_EQ(p.layout, layout_word(width, justified, indentParagraphs));
    }
}

// What the file shows of its layout, line by line, held to the lines
// themselves: the margin that all but a twelfth of the lines of 40 columns
// or more end before (while it is measured again at every such line), text
// justified where three tenths of those mostly of letters end at it, and
// indented first lines counted over each three lines in a row against
// text after a blank line; for lines of runs of prose, indents and blanks.
TEST(FileLayout, ShowsWhatTheLinesSoFarShow) {
    std::mt19937 rng(31);
    for (int file = 0; file < 40; ++file) {
        const int margin = 45 + static_cast<int>(rng() % 60);
        std::vector<LineFacts> lines;
        FileLayout layout;
        LineFacts blank = line_facts(LineShape{});
        for (int l = 0; l < 250; ++l) {
            LineFacts f = blank;
            if (rng() % 6 != 0) {
                f.blank = false;
                f.indent = static_cast<uint16_t>(rng() % 3 == 0 ? rng() % 9 : 0);
                // Some lines short or long, the others ending at the margin
                // or short of it, in shares about what makes text justified.
                const bool atMargin = rng() % 20 < 4 + static_cast<unsigned>(file % 5);
                f.end = static_cast<uint16_t>(rng() % 3 == 0 ? f.indent + 1 + rng() % 150
                                              : atMargin     ? margin
                                                             : margin - 1 - rng() % 5);
                f.sentenceEnd = rng() % 3 == 0;
                f.prose = rng() % 5 != 0;
            }
            const LineFacts& a = lines.size() >= 2 ? lines[lines.size() - 2] : blank;
            const LineFacts& b = !lines.empty() ? lines.back() : blank;
            layout.add(FileLayout::step(a, b, f));
            lines.push_back(f);

            std::vector<uint32_t> ends(256), proseEnds(256);
            uint32_t counted = 0, prose = 0, indentStarts = 0, blankStarts = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const LineFacts& x = lines[i];
                const bool afterBlank = i == 0 || lines[i - 1].blank;
                blankStarts += afterBlank && !x.blank;
                if (i >= 2 && !lines[i - 2].blank && !lines[i - 1].blank && !x.blank && lines[i - 2].sentenceEnd &&
                    lines[i - 1].indent > lines[i - 2].indent + 1 && x.indent == lines[i - 2].indent) {
                    ++indentStarts;
                }
                if (x.blank || x.end < 40) continue;
                ++counted;
                ++ends[std::min<std::size_t>(x.end, 255)];
                if (x.prose) {
                    ++prose;
                    ++proseEnds[std::min<std::size_t>(x.end, 255)];
                }
            }
            uint16_t width = 80;
            if (counted >= 8) {
                uint32_t seen = 0;
                std::size_t col = 255;
                while (col > 40 && seen + ends[col] <= counted / 12) seen += ends[col--];
                width = static_cast<uint16_t>(col);
            }
            ASSERT_EQ(layout.wrap_width(), width) << "file " << file << ", line " << l;
            ASSERT_EQ(layout.justified(), prose >= 8 && proseEnds[width] * 10 >= prose * 3) << "file " << file << ", line " << l;
            ASSERT_EQ(layout.indent_paragraphs(), indentStarts >= 3 && indentStarts * 4 >= blankStarts)
                << "file " << file << ", line " << l;
            ASSERT_EQ(layout.layout_as_measured(), layout_word(width, layout.justified(), layout.indent_paragraphs()));
        }
    }
}

TEST(LayoutRules, EveryRuleHasANameAndAReason) {
    for (int r = 0; r <= static_cast<int>(Rule::Wrapped); ++r) {
        EXPECT_NE(rule_name(static_cast<Rule>(r)), "unknown");
        EXPECT_FALSE(rule_reason(static_cast<Rule>(r)).empty());
    }
}

}  // namespace
}  // namespace ptx::host::reflow
