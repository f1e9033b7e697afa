// Which paragraphs a reflowed document lays out in cells, and how the RTF and
// HTML writers set them beside the flowing ones.
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "plaintx.h"
#include "reflow/laid_out_paragraphs.h"
#include "reflow/reflow_writer.h"
#include "writers/html_writer.h"
#include "writers/output_buffer.h"
#include "writers/rtf_writer.h"

namespace ptx::host::reflow {
namespace {

TEST(LaidOutParagraphs, TheRulesThatKeepALayoutForItsOwnSake) {
    const std::vector<std::pair<Rule, bool>> cases = {
        {Rule::BoxArt, true},       {Rule::RuleLine, true},         {Rule::Underline, true},
        {Rule::Table, true},        {Rule::Code, true},             {Rule::FileList, true},
        {Rule::KeyValue, true},     {Rule::EndOfFile, false},       {Rule::BlankLine, false},
        {Rule::FormFeed, false},    {Rule::LongLine, false},        {Rule::HyphenSplit, false},
        {Rule::ListItem, false},    {Rule::SameStart, false},       {Rule::Heading, false},
        {Rule::Centred, false},     {Rule::FirstLineIndent, false}, {Rule::Outdent, false},
        {Rule::ShortLine, false},   {Rule::WordWouldFit, false},    {Rule::Wrapped, false},
    };
    for (const auto& [rule, laidOut] : cases) EXPECT_EQ(layout_is_content(rule), laidOut) << rule_name(rule);
}

TEST(LaidOutParagraphs, OneKeptLineBesideALayoutIsLaidOut) {
    const LineBreakDecision blank{LineBreak::Keep, Rule::BlankLine}, table{LineBreak::Keep, Rule::Table},
        wrapped{LineBreak::Join, Rule::Wrapped}, piece{LineBreak::Keep, Rule::LongLine},
        item{LineBreak::Keep, Rule::ListItem};
    struct Case {
        LineBreakDecision before, after;
        ParagraphLayout layout;
    };
    const Case cases[] = {
        {blank, table, ParagraphLayout::Fixed},     // a table's first row
        {table, blank, ParagraphLayout::Fixed},     // its last row
        {table, table, ParagraphLayout::Fixed},
        {table, wrapped, ParagraphLayout::Flowing}, // prose after it, joined to the next line
        {blank, piece, ParagraphLayout::Flowing},   // a line too long to be a picture
        {blank, item, ParagraphLayout::Flowing},
        {item, blank, ParagraphLayout::Flowing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paragraph_layout(c.before, c.after), c.layout)
            << rule_name(c.before.rule) << " / " << rule_name(c.after.rule);
    }
}

// Prose, a file listing in columns, and prose again.
const std::string kMixed =
    "The program reads the whole file into memory before it starts, so a large\r"
    "file needs a machine with enough memory; nothing is written until the end.\r"
    "\r"
    "Name        Size    Date\r"
    "FORMAT.COM  12345   1990\r"
    "SYS.COM     4567    1991\r"
    "\r"
    "After the listing the prose goes on for a line that wraps at the margin of\r"
    "the screen, as the first paragraph did.\r";

template <class Writer>
std::string document(const std::string& text, bool reflow = true) {
    std::string doc;
    {
        OutputBuffer out(&doc);
        Writer writer(out, "mixed");
        std::optional<ReflowWriter> reflower;
        if (reflow) reflower.emplace(writer);
        TokenWriter& w = reflow ? static_cast<TokenWriter&>(*reflower) : writer;
        w.token({IT_STRING, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, {}});
        w.token({IT_END_OF_FILE, {}, {}});
        w.finish();
        out.flush();
    }
    return doc;
}

// The font number in effect where `text` starts.
int rtf_font_at(const std::string& rtf, const std::string& text) {
    const std::size_t at = rtf.find(text);
    if (at == std::string::npos) return -1;
    int font = -1;
    const std::regex word(R"(\\f([0-9]+)\\fs)");
    const std::string head = rtf.substr(0, at);
    for (auto it = std::sregex_iterator(head.begin(), head.end(), word); it != std::sregex_iterator(); ++it) {
        font = std::stoi((*it)[1]);
    }
    return font;
}

TEST(LaidOutParagraphs, RtfSetsThemInCourierWithATabEvery8Cells) {
    const std::string rtf = document<RtfWriter>(kMixed);
    EXPECT_NE(rtf.find("{\\f1\\fmodern\\fcharset0 Courier New;}"), std::string::npos) << rtf;
    for (const char* prose : {"The program", "After the listing"}) EXPECT_EQ(rtf_font_at(rtf, prose), 0) << prose;
    for (const char* row : {"Name  ", "FORMAT.COM", "SYS.COM"}) EXPECT_EQ(rtf_font_at(rtf, row), 1) << row;
    // The joined prose is one paragraph; the laid-out paragraphs are 10 point
    // with stops every 8 cells of 6 points.
    EXPECT_NE(rtf.find("large file needs"), std::string::npos);
    EXPECT_NE(rtf.find("\\pard\\plain\\tx960\\tx1920\\tx2880"), std::string::npos);
    EXPECT_NE(rtf.find("\\f1\\fs20\nName        Size    Date\\par"), std::string::npos) << rtf;
    // Without the reflow the document has one face, as before.
    EXPECT_EQ(document<RtfWriter>(kMixed, false).find("Courier"), std::string::npos);
}

TEST(LaidOutParagraphs, HtmlGivesThemTheCellsClass) {
    const std::string html = document<HtmlWriter>(kMixed);
    EXPECT_NE(html.find("p.cells{font:10pt/1.2 \"Courier New\",Courier,monospace;white-space:pre;"), std::string::npos);
    EXPECT_NE(html.find("tab-size:8}"), std::string::npos);
    EXPECT_NE(html.find("<p>The program reads"), std::string::npos) << html;
    for (const char* row : {"Name        Size    Date", "FORMAT.COM  12345   1990", "SYS.COM     4567    1991"}) {
        EXPECT_NE(html.find(std::string("<p class=\"cells\">") + row + "</p>"), std::string::npos) << row;
    }
    EXPECT_NE(html.find("<p>After the listing"), std::string::npos);
    EXPECT_EQ(document<HtmlWriter>(kMixed, false).find("cells"), std::string::npos);
}

// Lines kept side by side are one block on the page: the first row here is
// kept as a list item, the others as rows of a table, and all of them are
// laid out alike.
TEST(LaidOutParagraphs, ABlockOfKeptLinesIsLaidOutAsAWhole) {
    const std::string html = document<HtmlWriter>(
        "The player knows most of the effects of the format, and the list below says\r"
        "which of them it plays and how well, one effect to a line with its mark.\r"
        "\r"
        "  o  Ax - Volume slide up\r"
        "  o  Bx - Volume slide down\r"
        "  x  Ex - Pitch slide down\r"
        "  x  Hx - Vibrato with speed x\r"
        "\r"
        "The marks are those of the legend above, and the rest of the text explains\r"
        "how an effect is chosen when two of them stand in the same row.\r");
    for (const char* row : {"  o  Ax - Volume slide up", "  o  Bx - Volume slide down", "  x  Ex - Pitch slide down",
                            "  x  Hx - Vibrato with speed x"}) {
        EXPECT_NE(html.find(std::string("<p class=\"cells\">") + row + "</p>"), std::string::npos) << row << html;
    }
    EXPECT_NE(html.find("<p>The player knows"), std::string::npos);
    EXPECT_NE(html.find("<p>The marks are"), std::string::npos);
}

}  // namespace
}  // namespace ptx::host::reflow
