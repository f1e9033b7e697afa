// The conversion's documented examples, one table row each: line ends under
// the three option settings, spaces to tabs, token boundaries at the end of
// the buffer (tags, pending spaces, a full buffer), and zero bytes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "import_harness.h"

namespace ptxtest {
namespace {

std::string rep(char c, std::size_t n) { return std::string(n, c); }

struct LineEndRow {
    const char* file;
    const char* optionsOff;
    const char* stripCR;
    const char* stripCRKeepTables;
};

// Shown in test names: the file, its control bytes spelled out.
void PrintTo(const LineEndRow& row, std::ostream* os) {
    for (const char* c = row.file; *c; ++c) {
        if (*c == '\r') *os << "CR";
        else if (*c == '\n') *os << "LF";
        else if (*c == '\t') *os << "TAB";
        else if (*c == ' ') *os << "_";
        else *os << *c;
    }
}

class LineEnds : public testing::TestWithParam<LineEndRow> {};

TEST_P(LineEnds, EachOptionSettingGivesItsText) {
    const LineEndRow& row = GetParam();
    TempDir dir;
    const std::string path = dir.write("t.txt", row.file);
    EXPECT_EQ(runImport(path, {}, 256).text(), row.optionsOff);
    EXPECT_EQ(runImport(path, {.stripCR = true}, 256).text(), row.stripCR);
    EXPECT_EQ(runImport(path, {.stripCR = true, .tablesLists = true}, 256).text(), row.stripCRKeepTables);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineEnds,
    testing::Values(
        LineEndRow{"one\r\ntwo\r\n\r\nthree\r\n", "one\rtwo\r\rthree\r", "one two \rthree ", "one two \rthree\r"},
        LineEndRow{"one\r\ntwo\r\n\r\n\r\nthree\r\n", "one\rtwo\r\r\rthree\r", "one two \r\rthree ",
                   "one two \r\rthree\r"},
        LineEndRow{"hy-\r\nphen\r\nend \r\n  next\r\n", "hy-\rphen\rend \r  next\r", "hy-phen end next ",
                   "hy-phen end \r  next\r"},
        LineEndRow{"a\tb\tc\r\nd\te\r\nf\r\n\r\ng\r\n", "a\tb\tc\rd\te\rf\r\rg\r", "a\tb\tc d\te f \rg ",
                   "a\tb\tc\rd\te\rf \rg\r"},
        LineEndRow{"x\r\n  item\r\n  item\r\nafter\r\nmore\r\n", "x\r  item\r  item\rafter\rmore\r",
                   "x item item after more ", "x\r  item\r  item\rafter more\r"},
        LineEndRow{"x\r\n<B>bold\r\ny\r\n", "x\r<B>bold\ry\r", "x\r<B>bold y ", "x\r<B>bold\ry\r"},
        LineEndRow{"a\tb\tc\r\nd\r\n\r\ne\r\n", "a\tb\tc\rd\r\re\r", "a\tb\tc d \re ", "a\tb\tc\rd\re\r"},
        LineEndRow{"a\r\n\r\n  b\r\n", "a\r\r  b\r", "a \r  b ", "a \r  b\r"},
        LineEndRow{"a\n\rb\r\n", "a\rb\r", "a\rb ", "a\rb\r"},
        LineEndRow{"\r\ntext\r\n", "\rtext\r", " text ", " text\r"},
        LineEndRow{"one\ntwo\n", "onetwo", "onetwo", "onetwo"},
        // The last line has no line end: the end of the file follows it.
        LineEndRow{"one\r\ntwo", "one\rtwo", "one two", "one two"}));

// Token by token, for a given buffer size and options.
struct TokenRow {
    const char* name;
    std::string file;
    Options opts;
    uint16_t bufSize;
    std::vector<std::string> strings;  // the IT_STRING texts, in order
};

void PrintTo(const TokenRow& row, std::ostream* os) { *os << row.name; }

class Tokens : public testing::TestWithParam<TokenRow> {};

TEST_P(Tokens, SplitAsDocumented) {
    const TokenRow& row = GetParam();
    TempDir dir;
    const ImportResult r = runImport(dir.write("t.txt", row.file), row.opts, row.bufSize);
    ASSERT_EQ(r.openStatus, 0);
    EXPECT_EQ(r.strings(), row.strings);
    ASSERT_FALSE(r.tokens.empty());
    EXPECT_EQ(r.tokens.back().code, IT_END_OF_FILE);
}

const Options kSpaces3{.spaces = 3};
const Options kSpaces5{.spaces = 5};

INSTANTIATE_TEST_SUITE_P(
    Table, Tokens,
    testing::Values(
        TokenRow{"LoneLfBreaksNothing", "one\ntwo\n", {}, 256, {"onetwo"}},
        TokenRow{"RunsBecomeOneTab", "a  b   c       d", kSpaces3, 256, {"a  b\tc\td"}},
        TokenRow{"ShortRunAtEnd", "abc  ", kSpaces3, 256, {"abc  "}},
        TokenRow{"LongRunAtEnd", "abc     ", kSpaces3, 256, {"abc\t"}},
        TokenRow{"TagMovesToNextToken", rep('x', 97) + "<B>bold", {}, 100, {rep('x', 97), "<B>bold"}},
        TokenRow{"TagThatFits", rep('x', 96) + "<B>bold", {}, 100, {rep('x', 96) + "<B>", "bold"}},
        TokenRow{"LessThanWithoutTag", rep('x', 97) + "<" + rep('y', 40), {}, 100,
                 {rep('x', 97) + "<y", rep('y', 39)}},
        TokenRow{"ShortRunFillsBuffer", rep('x', 97) + "  y", kSpaces3, 100, {rep('x', 97) + "  ", "y"}},
        TokenRow{"TabFillsBuffer", rep('x', 98) + "   y", kSpaces3, 100, {rep('x', 98) + "\t", "y"}},
        TokenRow{"FullBufferThenRest", rep('x', 102), {}, 100, {rep('x', 99), rep('x', 3)}},
        TokenRow{"ExactlyFull", rep('x', 99), {}, 100, {rep('x', 99)}},
        TokenRow{"ExactlyFullThenLfs", rep('x', 99) + "\n\n", {}, 100, {rep('x', 99)}},
        TokenRow{"CrAlone", rep('x', 99) + "\r\n", {}, 100, {rep('x', 99), "\r"}},
        TokenRow{"CrAloneAsSpace", rep('x', 99) + "\r\n", {.stripCR = true}, 100, {rep('x', 99), " "}},
        TokenRow{"ZeroByteIsCopied", std::string("ab\0cd", 5), {}, 256, {std::string("ab\0cd", 5)}},
        TokenRow{"TrailingSpacesBeforeCr", "a    \r\nb\r\n", {.stripCR = true, .spaces = 3}, 256, {"a\tb "}},
        // Spaces that do not fit are carried into the next call, never lost.
        TokenRow{"CarriedSpaces", rep('x', 97) + "    y", kSpaces5, 100, {rep('x', 97) + "  ", "  y"}},
        TokenRow{"CarriedSpacesAtEnd", rep('x', 97) + "    ", kSpaces5, 100, {rep('x', 97) + "  ", "  "}}),
    [](const testing::TestParamInfo<TokenRow>& info) { return std::string(info.param.name); });

// Every blank after a joined line end goes, across a block boundary too: the
// look-ahead's LF ends the first block and the next line starts the second.
TEST(LineEndsAcrossBlocks, LookAheadCrossesIntoTheNextBlock) {
    TempDir dir;
    const std::string file = rep('a', 98) + "\r\n" + "  b\r\n";  // the LF is byte 100
    EXPECT_EQ(runImport(dir.write("t.txt", file), {.stripCR = true}, 256).text(), rep('a', 98) + " b ");
}

}  // namespace
}  // namespace ptxtest
