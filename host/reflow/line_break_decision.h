// What the reflow decides at each line end of a file, and why: the unit of
// everything it reports (the document, the preview page, the tests).
#pragma once

#include <cstdint>
#include <string_view>

namespace ptx::host::reflow {

// The three things a line end can become.
enum class LineBreak : uint8_t {
    Join,         // the same paragraph: the lines run on with one space between
    JoinNoSpace,  // a word split at a hyphen: the lines run on, hyphen kept, no space
    Keep,         // a new paragraph, item, row, heading, rule, piece of art, code...
};

// Each rule that can decide a line end, in the order they are asked. A rule
// names the layout it recognises; rule_reason() says why that layout decides.
enum class Rule : uint8_t {
    EndOfFile,        // the last line: nothing follows
    BlankLine,        // this line or the next is blank
    FormFeed,         // a page break stands at the line end
    LongLine,         // a piece of a line too long to hold: no real line end
    HyphenSplit,      // a word split at a hyphen across the line end
    RuleLine,         // a line drawn of one repeated sign (----, ====, ───)
    BoxArt,           // box, block or line-drawing characters, ANSI escapes
    Underline,        // the next line underlines this one
    ListItem,         // the next line starts a list item (bullet, number, letter)
    SameStart,        // both lines begin with the same sign at the same column
    Table,            // gaps aligned across the two lines: columns of a table
    Code,             // program text, command syntax
    FileList,         // lines that each start with a file name: a listing
    KeyValue,         // "key = value" or "key: value" lines
    Heading,          // a short title line
    Centred,          // a line centred on the page
    FirstLineIndent,  // the next line is indented: a new paragraph starts
    Outdent,          // the next line leaves the indent of a hanging block
    ShortLine,        // the line ends well short of the file's wrap width
    WordWouldFit,     // the next line's first word had room on this line
    Wrapped,          // nothing ends the paragraph: a line wrapped to fit
};

struct LineBreakDecision {
    LineBreak kind = LineBreak::Keep;
    Rule rule = Rule::EndOfFile;
};

// A short stable name for people and pages, e.g. "list-item".
std::string_view rule_name(Rule rule);
// One sentence: why this layout decides the line end as it does.
std::string_view rule_reason(Rule rule);
// "join", "join-no-space" or "keep".
std::string_view line_break_name(LineBreak kind);

}  // namespace ptx::host::reflow
