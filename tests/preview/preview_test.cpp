// The preview's logic as tables: which rule the model names for each line
// end, how the document's text is split at the file's lines and checked
// against the rules, the DOS screen's cells, and the page that shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>

#include "code_pages.h"
#include "encoding/code_page_lookup.h"
#include "preview/break_alignment.h"
#include "preview/dos_screen.h"
#include "preview/filter_break_model.h"
#include "preview/preview_builder.h"
#include "preview/preview_page.h"

namespace ptx::host {

// GoogleTest finds this through the namespace of FilterBreak, so it has to stand in ptx::host
// itself and not in the unnamed namespace below. Without it a failed comparison would print the
// raw bytes of the breaks.
void PrintTo(const FilterBreak& b, std::ostream* os) {
    *os << break_kind_name(b.kind) << " by " << filter_rule_name(b.rule);
}

namespace {

std::span<const uint8_t, 256> oem_to_ansi() { return std::span<const uint8_t, 256>(cp::kOemToAnsi, 256); }
const UnicodeTable& oem_to_unicode() { return *code_page_unicode(437); }

// Takes the file as code page 437 on the screen and in the document, with 1252 for the filter's
// own text. With rulesDecide false the document tells what became of each line end and the rules
// are checked against it; with true the rules decide, over a document that still holds every line
// end.
PreviewSetup setup_437(bool rulesDecide = false) {
    PreviewSetup s;
    s.screen = code_page_unicode(437);
    s.document = {DocumentCharacters::From::FileBytes, code_page_unicode(437), code_page_unicode(1252)};
    s.rulesDecide = rulesDecide;
    return s;
}

// The value 0 for spaces means no conversion of spaces to tabs; three spaces in a row then count
// as a tab stop when tables are kept. With 4, a run of three no longer counts and a run of four
// does.
FilterChoice choice(bool strip, bool tables = false, unsigned spaces = 0) {
    FilterChoice c{oem_to_ansi()};
    c.stripCr = strip;
    c.keepTables = tables;
    c.spaces = spaces;
    return c;
}

// The default piece is larger than any file used here, so the file goes in at one go. A smaller
// one cuts it anywhere, even between CR and LF. The piece must not be 0, or the loop would not
// advance.
std::vector<FilterBreak> model_breaks(const FilterChoice& c, std::string_view file, std::size_t piece = 1 << 20) {
    FilterBreakModel model(c);
    std::vector<FilterBreak> out;
    for (std::size_t at = 0; at < file.size(); at += piece) {
        const auto part = file.substr(at, piece);
        model.feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(part.data()), part.size()), &out);
    }
    // A line end is judged by what follows it, so the last ones may be settled only here: in
    // "a\r\nb\r\n" with tables the second is kept because the file ends.
    model.finish(&out);
    return out;
}

using R = FilterRule;
using K = BreakKind;

// The expected list holds one break for each CR of the file, in file order.
struct ModelCase {
    const char* name;
    FilterChoice options;
    std::string file;
    std::vector<FilterBreak> expected;
};


// A paragraph end is carried by the empty line's CR, not by that of the text before it. In
// "one\r\ntwo\r\n\r\nthree" the CR after "two" is joined with a space, and the next one, which
// directly follows a line end, is kept. The cases hold to this throughout, so a change to one rule
// tends to move the answer for the neighbouring line as well.
TEST(PreviewModel, NamesTheRuleOfEachLineEnd) {
    // An earlier decision changes what the next CR sees. In "a\r\n   \r\nb" the first line is
    // joined and the blanks vanish with it, so the second CR follows a line end and is kept. After
    // a kept empty line the same blanks stay, so the CR follows a space and is joined by the
    // trailing space rule.
    const std::vector<ModelCase> cases = {
        {"no conversion keeps every line", choice(false), "a\r\nb\r\n\r\n", {{K::Keep, R::NoConversion}, {K::Keep, R::NoConversion}, {K::Keep, R::NoConversion}}},
        {"a paragraph's lines join, the empty line ends it", choice(true), "one\r\ntwo\r\n\r\nthree",
         {{K::Join, R::Wrap}, {K::Join, R::Wrap}, {K::Keep, R::AfterLineEnd}}},
        {"a hyphen joins without a space", choice(true), "hy-\r\nphen", {{K::JoinNoSpace, R::Hyphen}}},
        {"a box-drawing rule reaches the rules as a hyphen", choice(true), "Title\r\n\xC4\xC4\xC4\r\nText",
         {{K::Join, R::Wrap}, {K::JoinNoSpace, R::Hyphen}}},
        {"a trailing space adds none", choice(true), "end \r\nnext", {{K::Join, R::TrailingSpace}}},
        {"a line before a tag is kept", choice(true), "text\r\n<b>", {{K::Keep, R::BeforeTag}}},
        {"a lone LF before the CR is a line end", choice(true), "a\nb\n\r\nc", {{K::Keep, R::AfterLineEnd}}},
        {"blanks of a joined line go with it", choice(true), "a\r\n   \r\nb", {{K::Join, R::Wrap}, {K::Keep, R::AfterLineEnd}}},
        {"the blanks of a kept line stay", choice(true), "a\r\n\r\n   \r\nb",
         {{K::Join, R::Wrap}, {K::Keep, R::AfterLineEnd}, {K::Join, R::TrailingSpace}}},
        {"an indented next line is kept, and the line after it", choice(true, true), "Head\r\n  item\r\nbody\r\nmore",
         {{K::Keep, R::NextIndented}, {K::Keep, R::AfterKeptLine}, {K::Join, R::Wrap}}},
        {"after a kept line, before an empty line, the CR goes", choice(true, true), "Head\r\n  item\r\n\r\nnext",
         {{K::Keep, R::NextIndented}, {K::JoinNoSpace, R::BeforeEmptyLine}, {K::Keep, R::AfterLineEnd}}},
        {"two tabs make a table row", choice(true, true), "a\tb\tc\r\nd\r\ne", {{K::Keep, R::TableRow}, {K::Keep, R::AfterKeptLine}}},
        {"a tab that starts the line counts for nothing", choice(true, true), "x\r\n\r\n\ta\tb\r\nc\r\nd",
         {{K::Join, R::Wrap}, {K::Keep, R::AfterLineEnd}, {K::Join, R::Wrap}, {K::Join, R::Wrap}}},
        {"three spaces count as a tab stop", choice(true, true), "a   b   c\r\nd\r\ne", {{K::Keep, R::TableRow}, {K::Keep, R::AfterKeptLine}}},
        {"two spaces do not", choice(true, true), "a  b  c\r\nd", {{K::Join, R::Wrap}}},
        {"with spaces to tabs, a run of N is a tab stop", choice(true, true, 4), "a    b    c\r\nd\r\ne",
         {{K::Keep, R::TableRow}, {K::Keep, R::AfterKeptLine}}},
        {"and a shorter run is none", choice(true, true, 4), "a   b   c\r\nd", {{K::Join, R::Wrap}}},
        {"the last line is kept with tables", choice(true, true), "a\r\nb\r\n", {{K::Join, R::Wrap}, {K::Keep, R::EndOfFile}}},
        {"and joined without", choice(true), "a\r\nb\r\n", {{K::Join, R::Wrap}, {K::Join, R::Wrap}}},
        {"CR LF LF: the second LF is looked past", choice(true), "a\r\n\nb", {{K::Join, R::Wrap}}},
        {"a lone CR ends a line too", choice(true), "a\rb\r\n\r\nc", {{K::Join, R::Wrap}, {K::Join, R::Wrap}, {K::Keep, R::AfterLineEnd}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model_breaks(c.options, c.file), c.expected) << c.name;
    }
}

// Bytes after a zero byte in one of the filter's blocks (the first 100
// bytes, then 1024 at a time) are not converted, so a box-drawing byte
// there is no hyphen; the next block is converted again.
TEST(PreviewModel, BytesAfterAZeroInTheBlockAreNotConverted) {
    // The length of 7 is given because the string would otherwise end at its zero byte. The
    // box-drawing byte follows the zero in the same block and stays unconverted, so the line end
    // is an ordinary wrap.
    const std::string file = std::string("a\0b\xC4\r\nc", 7);
    EXPECT_EQ(model_breaks(choice(true), file), (std::vector<FilterBreak>{{K::Join, R::Wrap}}));
    // 97 letters, the zero, CR and LF fill the first block of 100 exactly. The box-drawing byte is
    // thus in the second block, is converted, and counts as a hyphen.
    const std::string first = std::string(97, 'x') + std::string("\0\r\n", 3) + "y\xC4\r\nz";
    EXPECT_EQ(model_breaks(choice(true), first), (std::vector<FilterBreak>{{K::Join, R::Wrap}, {K::JoinNoSpace, R::Hyphen}}));
    // The same at the next boundary: 100 + 1021 + 3 is 1124, the end of the first block of 1024.
    const std::string second = std::string(100 + 1021, 'x') + std::string("\0\r\n", 3) + "y\xC4\r\nz";
    EXPECT_EQ(model_breaks(choice(true), second), (std::vector<FilterBreak>{{K::Join, R::Wrap}, {K::JoinNoSpace, R::Hyphen}}));
    // Here the zero is at offset 1100 and the block runs to 1124, so the box-drawing byte at 1104
    // is still in the zero's block and no hyphen is seen.
    const std::string same = std::string(100 + 1000, 'x') + std::string("\0\r\n", 3) + "y\xC4\r\nz";
    EXPECT_EQ(model_breaks(choice(true), same), (std::vector<FilterBreak>{{K::Join, R::Wrap}, {K::Join, R::Wrap}}));
}

std::string random_dos_text(std::mt19937& rng, std::size_t n) {
    // Single bytes are drawn, so CR and LF mostly come apart and meet only by chance, which gives
    // lone CRs, lone LFs and runs such as CR CR LF.
    static const std::string alphabet = "ab -<\t\t    \r\n\r\n\r\n\n\r\xC4\xB3\x07";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
}

TEST(PreviewModel, DecidesTheSameWhateverPiecesTheFileComesIn) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const std::string file = random_dos_text(rng, 300);
        for (const auto& c : {choice(false), choice(true), choice(true, true), choice(true, true, 3)}) {
            const auto whole = model_breaks(c, file);
            // Pieces of 1 to 7 bytes part CR from LF and split runs of spaces, so the model has to
            // carry its state from one feed to the next.
            EXPECT_EQ(model_breaks(c, file, 1 + rng() % 7), whole) << i;
            // One decision for each CR, whatever the options are and whether or not an LF follows.
            EXPECT_EQ(whole.size(), static_cast<std::size_t>(std::count(file.begin(), file.end(), '\r')));
        }
    }
}

// Makes the first line of the bytes as the splitter would. The alignment cases pass lines without
// a CR, which the splitter reports as not ended, so the flag is set by hand. Empty bytes may give
// no line at all, and a default one is used then.
RawLine raw_line(std::string_view bytes, bool ended = true) {
    RawLineSplitter s(1000);
    std::vector<RawLine> out;
    s.feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &out);
    s.finish(&out);
    RawLine l = out.empty() ? RawLine{} : out.front();
    l.ended = ended;
    return l;
}

TEST(PreviewSplitter, SplitsAsTheFilterReads) {
    // The limit of 4 bounds only the bytes kept for showing; the length still counts the whole
    // line.
    RawLineSplitter s(4);
    std::vector<RawLine> out;
    // The 24 bytes include a zero, so the length is given. The lone LF after "lone" ends no line,
    // which makes that line "lone\nlf" with 7 bytes, while the lone CR behind it does end one.
    const std::string file = std::string("ab c\r\n\r\nlone\nlf\rcr\r\n\nx\0y", 24);
    s.feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()), &out);
    s.finish(&out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].shown, "ab c");
    // Blanks, LFs and zero bytes are not counted as text: "ab c" has 3, and the last line, an LF,
    // x, a zero and y, has 2.
    EXPECT_EQ(out[0].textBytes, 3u);
    EXPECT_EQ(out[1].length, 0u);
    EXPECT_EQ(out[2].shown, "lone");  // bounded
    EXPECT_EQ(out[2].length, 7u);
    EXPECT_EQ(out[3].shown, "cr");
    EXPECT_EQ(out[4].shown, std::string("\nx\0y", 4));  // an LF after CR LF stays in the line
    EXPECT_EQ(out[4].textBytes, 2u);
    EXPECT_FALSE(out[4].ended);
}

// The predicted kind is what the rule says and the shown kind what the document proves. Where the
// two differ, the document wins and the line end counts as not explained.
struct AlignCase {
    const char* name;
    std::string line;
    std::string document;  // what the document holds from the line on
    BreakKind predicted;
    bool explained;
    BreakKind shown;
    std::string text;
};

// In the case "onetwo" the line "one" is followed at once by more text, so the line end was joined
// without a space. The rule had said a space, so explained turns false and unexplained() gives 1.
// In "one \r" only the space belongs to this line end; the CR is that of the empty line after it.
TEST(PreviewAlignment, TellsEachLineEndFromTheDocumentAndChecksTheRule) {
    const std::vector<AlignCase> cases = {
        {"kept", "  one two", "  one two\rnext", K::Keep, true, K::Keep, "  one two"},
        {"joined with a space", "one", "one next", K::Join, true, K::Join, "one"},
        {"joined without", "hy-", "hy-phen", K::JoinNoSpace, true, K::JoinNoSpace, "hy-"},
        {"spaces become tabs inside the line", "a    b", "a\tb\r", K::Keep, true, K::Keep, "a\tb"},
        {"zero bytes count for nothing", std::string("a\0b", 3), std::string("a\0\0b\r", 5), K::Keep, true, K::Keep, "ab"},
        {"the rule says kept, the document joined", "one", "one two", K::Keep, false, K::Join, "one"},
        {"the rule says a space, the document has none", "one", "onetwo", K::Join, false, K::JoinNoSpace, "one"},
        {"a joined line before an empty line leaves its CR", "one", "one \r", K::Join, true, K::Join, "one"},
    };
    for (const auto& c : cases) {
        std::string doc = c.document;
        bool given = false;
        // The stream asks for text until the callback returns false. The whole document comes at
        // the first call, and the flag ends it at the second.
        TextStream stream([&](std::string* chunk) {
            if (given) return false;
            given = true;
            *chunk = doc;
            return true;
        });
        BreakAlignment a(stream, 100);
        // The prediction starts out as explained, so a false afterwards can come only from the
        // check against the document.
        LineDecision predicted{c.predicted, "r", "why", true};
        const AlignedLine l = a.line(raw_line(c.line), predicted);
        ASSERT_TRUE(l.decision) << c.name;
        EXPECT_EQ(l.decision->explained, c.explained) << c.name;
        EXPECT_EQ(l.decision->kind, c.shown) << c.name;
        EXPECT_EQ(l.text, c.text) << c.name;
        EXPECT_EQ(a.unexplained(), c.explained ? 0u : 1u) << c.name;
    }
}

TEST(PreviewAlignment, ADocumentThatEndsEarlyIsLost) {
    // A document with nothing in it: the text of the line is never found. The line still gets a
    // decision, but one marked as not explained.
    TextStream stream([](std::string*) { return false; });
    BreakAlignment a(stream, 100);
    const AlignedLine l = a.line(raw_line("text"), LineDecision{K::Keep, "r", "", true});
    EXPECT_TRUE(a.lost());
    EXPECT_FALSE(l.decision->explained);
}

// Widens byte by byte, which is right for ASCII only; the box characters below are written as U
// literals instead.
std::u32string u32(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

TEST(PreviewScreen, ShowsTheLineAsTheScreenDid) {
    struct Case {
        std::string bytes;
        std::vector<std::u32string> rows;
    };
    // A tab goes to the next multiple of 8 columns: after "a" it fills seven, after "1234567" one.
    // Control bytes show the glyph the screen has for them, and a zero byte shows as a blank.
    // Exactly 80 characters stay on one row, and the 81st opens a second. Blanks at the end of the
    // line are dropped, and an empty line still has one empty row.
    const std::vector<Case> cases = {
        {"a\tb", {u32("a       b")}},
        {"1234567\tx", {u32("1234567 x")}},
        {"\xDA\xC4\xBF \x07\x1B\x7F", {U"\u250C\u2500\u2510 \u2022\u2190\u2302"}},
        {std::string(80, 'x') + "y", {u32(std::string(80, 'x')), u32("y")}},
        {std::string(80, 'x'), {u32(std::string(80, 'x'))}},
        {"", {U""}},
        {std::string("a\0b   ", 6), {u32("a b")}},
    };
    for (const auto& c : cases) {
        const ScreenLine s = dos_screen_line(c.bytes, oem_to_unicode(), 25);
        EXPECT_EQ(s.rows, c.rows) << c.bytes;
        EXPECT_FALSE(s.cut);
    }
    // 400 characters need five rows of 80. With a limit of 3 only three are given, and the flag
    // says that the line goes on.
    const ScreenLine longLine = dos_screen_line(std::string(400, 'z'), oem_to_unicode(), 3);
    EXPECT_EQ(longLine.rows.size(), 3u);
    EXPECT_TRUE(longLine.cut);
}

// The builder, fed the file in pieces of any size, gives the same rows.
std::vector<PreviewRow> build(const std::string& file, const std::string& document,
                              std::unique_ptr<LineEndRules> rules, std::size_t piece, bool rulesDecide = false) {
    std::vector<PreviewRow> rows;
    // The document comes three bytes at a time, whatever the size of the file's pieces, so chunk
    // ends fall inside lines and next to line ends. The position lives outside the callback
    // because it must last from one call to the next.
    std::size_t docAt = 0;
    TextStream stream([&](std::string* chunk) {
        if (docAt >= document.size()) return false;
        *chunk = document.substr(docAt, 3);
        docAt += 3;
        return true;
    });
    // Rows arrive through the callback, some perhaps not before finish, as a line end is decided
    // by what follows it. The list is complete only after that call.
    PreviewBuilder b(std::move(rules), setup_437(rulesDecide), stream,
                     [&](PreviewRow&& r) { rows.push_back(std::move(r)); });
    for (std::size_t at = 0; at < file.size(); at += piece) {
        const std::string part = file.substr(at, piece);
        b.feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(part.data()), part.size()));
    }
    b.finish();
    return rows;
}

TEST(PreviewBuilder, RowsLineUpTheScreenTheDocumentAndTheRules) {
    // Six rows: the title, the box rule, two lines of text, the empty line and "End". The title's
    // line end becomes a space, the box rule's becomes nothing because its bytes reach the
    // filter's rules as hyphens, and the CR in the document is that of the empty line.
    const std::string file = "  Title\r\n\xC4\xC4\xC4\xC4\xC4\r\nSome text that\r\nwraps.\r\n\r\nEnd";
    // What the filter writes for it with --strip-cr (rule 6 joins the box rule).
    const std::string document = "  Title -----Some text that wraps. \rEnd";
    for (std::size_t piece : {1u, 2u, 5u, 1000u}) {
        const auto rows = build(file, document, filter_line_end_rules(choice(true)), piece);
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0].document, "  Title");
        EXPECT_EQ(rows[1].screen.rows.front(), U"\u2500\u2500\u2500\u2500\u2500");
        EXPECT_EQ(rows[1].document, "\u2500\u2500\u2500\u2500\u2500");  // the document shows the file's characters
        EXPECT_EQ(rows[1].decision->rule, "rule 6: hyphen");
        EXPECT_EQ(rows[1].decision->kind, K::JoinNoSpace);
        EXPECT_EQ(rows[2].document, "Some text that");
        EXPECT_EQ(rows[4].decision->rule, "rule 4: empty line");
        // "End" has no line end behind it, so there is nothing to decide and the row has no
        // decision.
        EXPECT_FALSE(rows[5].decision);
        for (const auto& r : rows) {
            if (r.decision) {
                EXPECT_TRUE(r.decision->explained) << r.line;
            }
        }
        // One paragraph, then the next: the shading changes after the empty line.
        EXPECT_EQ(rows[0].shaded, rows[3].shaded);
        EXPECT_NE(rows[0].shaded, rows[5].shaded);
    }
}

// With the host's reflow the decisions are its own, over the document the
// filter gives with every line end kept; a joined line loses its indent.
TEST(PreviewBuilder, TheReflowDecidesOverTheDocumentWithEveryLineKept) {
    // A heading, an empty line, eight long lines and a short last one make 11 rows. All of them
    // end in CR LF, so each row has a decision and the loop below may read it unchecked.
    std::string file = "INTRODUCTION\r\n\r\n";
    for (int i = 0; i < 8; ++i) file += "  this line of a paragraph wraps at the file's own right margin and goes\r\n";
    file += "  on.\r\n";
    std::string document;
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Leaving out the LFs and keeping the CRs gives the document with every line end kept.
        if (file[i] != '\n') document += file[i];
    }
    for (std::size_t piece : {3u, 4096u}) {
        const auto rows = build(file, document, reflow_line_end_rules(oem_to_unicode(), false), piece, true);
        ASSERT_EQ(rows.size(), 11u);
        EXPECT_EQ(rows[0].decision->kind, K::Keep);
        EXPECT_EQ(rows[2].decision->kind, K::Join) << rows[2].decision->rule;
        // The first line of the paragraph keeps its two spaces. The next follows a joined line
        // end, so its indent would fall in the middle of a sentence and is dropped.
        EXPECT_EQ(rows[2].document, "  this line of a paragraph wraps at the file's own right margin and goes");
        EXPECT_EQ(rows[3].document, "this line of a paragraph wraps at the file's own right margin and goes");
        EXPECT_EQ(rows[10].decision->kind, K::Keep);
        for (const auto& r : rows) {
            EXPECT_TRUE(r.decision->explained);
            // "?" is the name a decision has when no rule accounts for it.
            EXPECT_NE(r.decision->rule, "?");
        }
    }
}

// The line is 40000 bytes long, more than the reflow takes as one line, so it is worked on in
// pieces. The ends of those pieces are not line ends of the file: only the two CR LFs may give
// decisions, or every later row would be paired with the wrong one.
TEST(PreviewBuilder, ALineLongerThanTheReflowHoldsIsOneLine) {
    const std::string file = std::string(40000, 'x') + "\r\nnext\r\n";
    std::vector<LineDecision> out;
    auto rules = reflow_line_end_rules(oem_to_unicode(), false);
    rules->feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()), &out);
    rules->finish(&out);
    EXPECT_EQ(out.size(), 2u);  // one decision a line end, none for the pieces
}

TEST(PreviewDocument, ShowsTheFilesCharactersOrTheFiltersText) {
    using From = DocumentCharacters::From;
    struct Case {
        From from;
        std::string ansi, raw, expected;
    };
    // With FileBytes the blanks come from the filter's text and the other characters from the
    // file, matched in order. "+-+" over the bytes of a box top shows the box, a tab stays a tab
    // where the file had four spaces, and a zero byte in the file is passed over. With Ansi the
    // file's bytes are left aside and the text is read as code page 1252.
    const std::vector<Case> cases = {
        {From::FileBytes, "+-+ \t\x07", "\xDA\xC4\xBF \t\x07", "\u250C\u2500\u2510 \t\u2022"},
        {From::FileBytes, "a\tb", "a    b", "a\tb"},  // the document's own blanks
        {From::FileBytes, "ab", std::string("a\0b", 3), "ab"},
        {From::FileBytes, "abc", "a", "abc"},  // past the line shown: the filter's text
        {From::Ansi, "+-+\xE9", "\xDA\xC4\xBF\x82", "+-+\u00E9"},
        {From::Utf8File, "caf\xC3\xA9 \x07", "caf\xC3\xA9 \x07", "caf\u00E9 \u2022"},
    };
    for (const auto& c : cases) {
        const DocumentCharacters chars{c.from, code_page_unicode(437), code_page_unicode(1252)};
        EXPECT_EQ(document_text_utf8(c.ansi, c.raw, chars), c.expected) << c.ansi;
    }
}

TEST(PreviewPage, EachRowCarriesItsScreenItsDecisionAndItsText) {
    std::vector<PreviewRow> rows(3);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].line = 41 + i;
        rows[i].screen.rows = {U"\u2502 <&>"};
        rows[i].document = "text " + std::to_string(i);
    }
    // The quotes in the reason end up inside a title attribute, so they have to be escaped there
    // or they would close it early.
    rows[0].decision = LineDecision{K::Keep, "rule 4: empty line", "because \"so\"", true};
    // A decision that is not explained gets the k-unknown mark and is counted in the page's
    // summary. The third row is given no decision and shows the end of the file instead.
    rows[1].decision = LineDecision{K::Join, "?", "not known", false};
    PreviewPage page;
    page.fileName = "A&B.TXT";
    page.options = "--strip-cr";
    page.codePage = "437";
    page.number = 2;
    page.count = 3;
    // Page 2 of 3 has the first page right before it and the last right after it, so only two
    // different names occur.
    page.links = {"p.html", "p.html", "p-3.html", "p-3.html"};
    // The entry whose label equals the page's own options is drawn in bold without a link; the
    // other leads to the same page number under its options.
    page.alternatives = {{"no conversion", "p.as-is-2.html"}, {"--strip-cr", "p.strip-cr-2.html"}};
    const std::string html = render_preview_page(page, rows);
    EXPECT_NE(html.find("<title>A&amp;B.TXT"), std::string::npos);
    EXPECT_NE(html.find("id=\"L41\" data-kind=\"keep\" data-rule=\"rule 4: empty line\""), std::string::npos);
    EXPECT_NE(html.find("\xE2\x94\x82 &lt;&amp;&gt;"), std::string::npos);
    EXPECT_NE(html.find("title=\"kept: because &quot;so&quot;\""), std::string::npos);
    EXPECT_NE(html.find("class=\"mark k-unknown\""), std::string::npos);
    EXPECT_NE(html.find(">end of file<"), std::string::npos);
    EXPECT_NE(html.find("rel=\"next\" href=\"p-3.html\""), std::string::npos);
    EXPECT_NE(html.find("page 2 of 3"), std::string::npos);
    // The same lines under the other options are a click away; these are the page's own.
    EXPECT_NE(html.find("<a href=\"p.as-is-2.html\">no conversion</a>"), std::string::npos);
    EXPECT_NE(html.find("<b>--strip-cr</b>"), std::string::npos);
    EXPECT_NE(html.find("? rule not known 1"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);  // nothing from the network
    const std::regex row("<div class=\"row\"");
    EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), row), std::sregex_iterator()), 3);
}

TEST(PreviewPage, TheComparisonLeadsToEachOptionSet) {
    std::vector<CompareEntry> entries(2);
    entries[0] = {"no conversion", "p.as-is.html", 10, {9, 0, 0}, 0, 1};
    // The three counts come out as three cells in the order they are held, 3, 5 and 1, behind the
    // 10 lines. They add up to 9.
    entries[1] = {"--strip-cr", "p.strip-cr.html", 10, {3, 5, 1}, 0, 1};
    const std::string html = render_compare_index("A<B>.TXT", entries);
    EXPECT_NE(html.find("<title>A&lt;B&gt;.TXT"), std::string::npos);
    EXPECT_NE(html.find("<tr><td><a href=\"p.strip-cr.html\">--strip-cr</a></td><td>10</td><td>3</td><td>5</td><td>1</td>"),
              std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);
}

// The number goes before the extension, and page 1 keeps its path unchanged. A dot in a directory
// name, as in "a.b/page", or at the start of a file name, as in ".hidden", begins no extension, so
// there the number goes at the very end.
TEST(PreviewPage, FurtherPagesGoBesideTheFirst) {
    EXPECT_EQ(preview_page_path("out/p.html", 1), "out/p.html");
    EXPECT_EQ(preview_page_path("out/p.html", 12), "out/p-12.html");
    EXPECT_EQ(preview_page_path("a.b/page", 2), "a.b/page-2");
    EXPECT_EQ(preview_page_path(".hidden", 2), ".hidden-2");
}

}  // namespace
}  // namespace ptx::host
