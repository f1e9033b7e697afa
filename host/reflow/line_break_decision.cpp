/*
 * Puts the reflow's decisions into words: a stable name and a one-sentence reason for a rule, and
 * a name for what becomes of the line end. The rules' texts stand in one constant table read by
 * the rule's own number, so the table and the enumeration have to change together. The views
 * returned point at string literals and stay valid for the whole run.
 */
#include "reflow/line_break_decision.h"

#include <array>

namespace ptx::host::reflow {

namespace {

// A row of the table below. Its length is written out as 21, the number of rules: a row too many
// does not compile, but a row too few leaves an empty one at the end, and two rows swapped go
// unnoticed.
struct RuleText {
    std::string_view name;
    std::string_view reason;
};

// In the order of the enumeration.
constexpr std::array<RuleText, 21> kRules{{
    {"end-of-file", "The last line: nothing follows it."},
    {"blank-line", "A blank line always separates paragraphs."},
    {"form-feed", "A page break ends whatever stands before it."},
    {"long-line", "A line too long to hold is passed on in pieces; the pieces are one line."},
    {"hyphen-split", "A line ending in a letter and a hyphen before a lower-case word splits that word."},
    {"rule-line", "A line drawn of one repeated sign separates what is above from what is below."},
    {"box-art", "Box, block and line-drawing characters and ANSI escapes are a picture: every line stays."},
    {"underline", "A line underlined by the next one is a heading."},
    {"list-item", "The next line starts with a bullet, a number or a letter: a new item of a list."},
    {"same-start", "Both lines begin with the same sign at the same column: entries of a list."},
    {"table", "Gaps at the same columns in both lines are the columns of a table: each row stays."},
    {"code", "Program text and command syntax keep their lines."},
    {"file-list", "Lines that each start with a file name are a listing: one file a line."},
    {"key-value", "Lines of 'key: value' or 'key = value' are one setting each."},
    {"heading", "A short line without a sentence's end, before text, is a title."},
    {"centred", "A line centred on the page is a title."},
    {"first-line-indent", "The next line is indented further inside a block of text: a new paragraph starts."},
    {"outdent", "The next line leaves the indent of a hanging block: the block has ended."},
    {"short-line", "A line that ends a sentence well short of the file's wrap width ends its paragraph."},
    {"word-would-fit", "The next line's first word had room on this line, so the writer broke the line on purpose."},
    {"wrapped", "Nothing ends the paragraph here: the line was wrapped to fit the screen."},
}};

}  // namespace

// The rule's number is its row: ListItem is 8, which finds "list-item". A number past the table
// gives "unknown" and reads nothing.
std::string_view rule_name(Rule rule) {
    const auto i = static_cast<std::size_t>(rule);
    return i < kRules.size() ? kRules[i].name : std::string_view("unknown");
}

// The same lookup as rule_name, but a number past the table gives an empty view.
std::string_view rule_reason(Rule rule) {
    const auto i = static_cast<std::size_t>(rule);
    return i < kRules.size() ? kRules[i].reason : std::string_view();
}

std::string_view line_break_name(LineBreak kind) {
    switch (kind) {
    case LineBreak::Join: return "join";
    case LineBreak::JoinNoSpace: return "join-no-space";
    case LineBreak::Keep: return "keep";
    }
    // Reached only by a value that is none of the three kinds.
    return "keep";
}

}  // namespace ptx::host::reflow
