// The rules that decide a line end from the layout of the lines around it.
// Each rule is a small function that recognises one layout; the first that
// recognises the lines decides.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "reflow/line_break_decision.h"
#include "reflow/line_shape.h"

namespace ptx::host::reflow {

// What a line adds to what the file shows of its layout (FileLayout), with
// the two lines before it: taken where it is measured where those are
// known there.
struct LayoutStep {
    uint8_t end = 0;       // the column its end counts at (at most 255), 0 for none
    uint8_t proseEnd = 0;  // the same, of a line mostly of letters
    bool indentStart : 1 = false;  // a sentence's end, an indented line, then back to the first indent
    bool blankStart : 1 = false;   // text after a blank line
    bool known : 1 = false;        // the step is taken (else FileLayout::step is)
};

// What the engine and the rules read of one line (its shape aside): a few
// bytes, taken where the line is measured, so that the engine's thread,
// which decides the lines one after another, reads these instead of the
// shapes.
struct LineFacts {
    uint16_t indent;
    uint16_t end;
    uint16_t firstWord;
    uint16_t widestGapStart;
    uint8_t gapCount;
    uint8_t widestGap;
    uint8_t words;  // at most 255 counted
    bool blank : 1;
    bool sentenceEnd : 1;
    bool marked : 1;      // a list marker
    bool goesOn : 1;      // ends in ',' or ')': a declaration's parameters go on
    bool announces : 1;   // ends in ':'
    bool titleStart : 1;  // starts with a capital or a digit
    bool prose : 1;       // mostly letters
    bool continued : 1;   // a piece of a line too long to hold: the next piece follows
    LayoutStep step;      // where the lines before it are known
};

// continued: the line goes on in the next (it was too long to hold). Its
// step is left to be taken.
LineFacts line_facts(const LineShape& line, bool continued = false);

// The file's layout as the rules read it (wrap width, justified, indented
// first lines), in one word.
using LayoutWord = uint32_t;
constexpr LayoutWord layout_word(uint16_t width, bool justified, bool indentParagraphs) {
    return width | LayoutWord(justified) << 16 | LayoutWord(indentParagraphs) << 17;
}
// No layout the file has.
constexpr LayoutWord kNoLayout = UINT32_MAX;
// Any layout: a decision that does not ask the rules.
constexpr LayoutWord kAnyLayout = UINT32_MAX - 1;

// What the reflow knows of the whole file so far: the columns where its
// lines end, from which the wrap width follows.
class FileLayout {
public:
    // What `line` adds, after `beforeLast` and `last` (blank lines before
    // the file's first).
    static LayoutStep step(const LineFacts& beforeLast, const LineFacts& last, const LineFacts& line) {
        LayoutStep s;
        s.indentStart = !beforeLast.blank && !last.blank && !line.blank && beforeLast.sentenceEnd &&
                        last.indent > beforeLast.indent + 1 && line.indent == beforeLast.indent;
        s.blankStart = last.blank && !line.blank;
        const bool counts = !line.blank && line.end >= kMarginLineMin;
        const auto column = static_cast<uint8_t>(std::min<std::size_t>(line.end, kColumns - 1));
        s.end = counts ? column : 0;
        s.proseEnd = counts && line.prose ? column : 0;
        s.known = true;
        return s;
    }
    // (Here, with justified(), to be compiled into the engine's loop: both
    // run for every line.)
    void add(const LayoutStep& s) {
        indentStarts_ += s.indentStart;
        blankStarts_ += s.blankStart;
        // Column 0 takes the lines not counted: no margin is looked for there.
        ++ends_[s.end];
        counted_ += s.end != 0;
        ++proseEnds_[s.proseEnd];
        proseCounted_ += s.proseEnd != 0;
    }
    // The column most text lines end before: the file's right margin.
    uint16_t wrap_width() const { return margin_due() ? measure_wrap_width() : cached_; }
    // Once the file has shown a few hundred lines, a few more move the
    // margin little: it is looked at again every 64 lines. Whether
    // wrap_width() looks at it now.
    bool margin_due() const {
        return cachedAt_ != counted_ && (cachedAt_ == UINT32_MAX || counted_ < 256 || counted_ - cachedAt_ >= 64);
    }
    // Most long lines end exactly at the margin: the text is justified, and
    // the gaps between its words are padding, not columns.
    bool justified() const { return justified_at(wrap_width()); }
    // The file starts paragraphs with an indented first line, not only
    // after a blank line: a sentence that ends short of the margin then
    // ends its paragraph too.
    bool indent_paragraphs() const { return indentStarts_ >= 3 && indentStarts_ * 4 >= blankStarts_; }
    // The three in one word, of the margin as wrap_width() gave it last
    // (the same, where the margin is not due).
    LayoutWord layout_as_measured() const {
        return layout_word(cached_, justified_at(cached_), indent_paragraphs());
    }

private:
    // Lines shorter than this say little about the right margin: headings,
    // list items, code.
    static constexpr uint16_t kMarginLineMin = 40;
    static constexpr std::size_t kColumns = 256;
    uint16_t measure_wrap_width() const;
    bool justified_at(uint16_t width) const {
        // Prose, not the rows of a table, whose numbers may be right-aligned
        // at the margin as well.
        return proseCounted_ >= 8 && proseEnds_[width] * 10 >= proseCounted_ * 3;
    }
    uint32_t indentStarts_ = 0;  // sentence end, indented line, then back to the first indent
    uint32_t blankStarts_ = 0;   // text after a blank line
    std::array<uint32_t, kColumns> ends_{};
    std::array<uint32_t, kColumns> proseEnds_{};  // of lines mostly of letters
    uint32_t proseCounted_ = 0;
    uint32_t counted_ = 0;
    mutable uint32_t cachedAt_ = UINT32_MAX;
    mutable uint16_t cached_ = 0;
};

// The lines around one line end: `line` ends there, `next` follows it, as
// their shapes or as their facts.
template <class Line>
struct LinesAround {
    bool beforeBlank;  // the line above `line` is blank (or there is none: the start of the file)
    LineBreakDecision beforeBreak;  // how the line end above `line` was decided
    const Line& line;
    const Line& next;
    uint16_t width;          // the file's wrap width
    bool justified;          // see FileLayout
    bool indentParagraphs;   // see FileLayout
};
using BreakContext = LinesAround<LineShape>;
using BreakFacts = LinesAround<LineFacts>;

// What the rules read of two lines side by side that neither the lines
// before them nor the file as a whole change: taken where the lines are
// measured, on the measurers' threads, so that the engine's thread, which
// decides the lines one after another, only adds what it carries.
struct LinePairSigns {
    // The decision of the first rules asked, which read the two lines alone
    // (form feed, hyphen split, box art, rule line), where one of them decides.
    LineBreakDecision first{};
    uint8_t alignedGaps = 0;  // gaps of `line` that line up with one of `next`
    bool firstDecides : 1 = false;
    bool sameStart : 1 = false;  // the same-start rule's keep
    bool tableAlways : 1 = false;  // a table's columns that no wrap width undoes: tabs, bars
    bool codeAlways : 1 = false;  // signs of code in either line
    bool fileList : 1 = false;
    bool keyValue : 1 = false;
};

LinePairSigns line_pair_signs(const LineShape& line, const LineShape& next);

// What the rules read of the line end before a line: whether it goes on a
// paragraph (0), starts one (1), or follows a line of code (2).
constexpr std::size_t kBeforeKinds = 3;
inline std::size_t before_kind(bool beforeBlank, LineBreakDecision beforeBreak) {
    // (A line of code is kept.)
    const bool keep = beforeBreak.kind == LineBreak::Keep, code = beforeBreak.rule == Rule::Code;
    return std::size_t(beforeBlank | keep) + std::size_t(code & !beforeBlank);
}

// The decisions at the end of a line before the next, taken ahead (where
// the lines are measured) for a layout of the file: one for each kind of
// line end before (before_kind). The engine takes the one it needs where
// the file's layout is still that. kAnyLayout where the rules are not asked
// (a blank line, a piece of a longer line).
struct PresumedBreak {
    LayoutWord layout = kNoLayout;
    std::array<LineBreakDecision, kBeforeKinds> after{};
    // before_kind of the line end after the next line, each decision made.
    std::array<uint8_t, kBeforeKinds> kindAfter{};
};

PresumedBreak presume_line_break(const LineFacts& line, const LineFacts& next, const LinePairSigns& signs,
                                 LayoutWord layout);

// Decides the line end between two lines that are not blank.
LineBreakDecision decide_line_break(const BreakContext& c);
// The same from the two lines' signs (line_pair_signs(c.line, c.next)).
LineBreakDecision decide_line_break(const BreakContext& c, const LinePairSigns& signs);
// The same from the two lines' facts (line_facts of each) and signs.
LineBreakDecision decide_line_break(const BreakFacts& c, const LinePairSigns& signs);

}  // namespace ptx::host::reflow
