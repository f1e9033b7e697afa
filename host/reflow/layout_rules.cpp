#include "reflow/layout_rules.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace ptx::host::reflow {

constexpr uint16_t kDefaultWidth = 80;
constexpr uint8_t kColumnGap = 4;

uint16_t FileLayout::measure_wrap_width() const {
    cachedAt_ = counted_;
    if (counted_ < 8) {
        cached_ = kDefaultWidth;
        return cached_;
    }
    // The margin most lines keep: a few lines (code, tables, a word that
    // would not break) may reach beyond it.
    const uint32_t beyond = counted_ / 12;
    uint32_t seen = 0;
    std::size_t col = kColumns - 1;
    while (col > kMarginLineMin && seen + ends_[col] <= beyond) seen += ends_[col--];
    cached_ = static_cast<uint16_t>(col);
    return cached_;
}

namespace {

using Decision = std::optional<LineBreakDecision>;

constexpr LineBreakDecision keep(Rule r) { return {LineBreak::Keep, r}; }
constexpr LineBreakDecision join(Rule r) { return {LineBreak::Join, r}; }

bool starts_paragraph(const BreakFacts& c) { return c.beforeBlank || c.beforeBreak.kind == LineBreak::Keep; }

// The rules that read the two lines alone.

Decision form_feed(const LineShape& line, const LineShape& next) {
    if (line.formFeed || next.formFeed) return keep(Rule::FormFeed);
    return std::nullopt;
}

Decision hyphen_split(const LineShape& line, const LineShape& next) {
    if (line.last == U'-' && line.lastAttached && is_letter(line.beforeLast) && is_lower(next.first) &&
        !line.ruleLine &&
        !line.codeLike) {
        return LineBreakDecision{LineBreak::JoinNoSpace, Rule::HyphenSplit};
    }
    return std::nullopt;
}

Decision rule_line(const LineShape& line, const LineShape& next) {
    if (next.ruleLine && !line.ruleLine && std::abs(int(next.end) - int(line.end)) <= 3) {
        return keep(Rule::Underline);
    }
    if (line.ruleLine || next.ruleLine || line.endsInRule) return keep(Rule::RuleLine);
    return std::nullopt;
}

Decision box_art(const LineShape& line, const LineShape& next) {
    const auto art = [](const LineShape& l) { return l.boxChars >= 2 || l.escape || l.framed; };
    if (art(line) || art(next)) return keep(Rule::BoxArt);
    return std::nullopt;
}

bool same_start(const LineShape& line, const LineShape& next) {
    // A sign, not a letter or digit: "-added ...", "|C...", "\"zrxbind ...".
    // Wrapped prose brings the same sign to the same column of two lines in
    // a row only by rare chance; not so the brackets that open a phrase or
    // a syntax's placeholder.
    const char32_t f = line.first;
    const bool sign = !is_letter(f) && !is_digit(f) && f != U'(' && f != U'.' && f != U'<' && f != U'[';
    return sign && f == next.first && line.indent == next.indent;
}

// Columns start at the same place; right-aligned ones (numbers) end at the
// same place, and show as several gaps that begin together.
uint8_t aligned_gaps(const LineShape& line, const LineShape& next) {
    const bool columns = line.gapCount >= 2 && next.gapCount >= 2;
    uint8_t aligned = 0;
    for (std::size_t i = 0; i < line.gapCount; ++i) {
        for (std::size_t j = 0; j < next.gapCount; ++j) {
            if (line.gapEnds[i] == next.gapEnds[j] || (columns && line.gapStarts[i] == next.gapStarts[j])) {
                ++aligned;
                break;
            }
        }
    }
    return aligned;
}

// The signs of a table that hold whatever the file's margin.
bool table_always(const LineShape& line, const LineShape& next) {
    if (line.innerTab && next.innerTab) return true;
    // Cells between bars at the same columns.
    for (std::size_t i = 0; i < line.barCount; ++i) {
        for (std::size_t j = 0; j < next.barCount; ++j) {
            if (line.bars[i] == next.bars[j] && line.bars[i] + 1u < line.end) return true;
        }
    }
    // A row whose first columns are empty: tabbed over to where a column of
    // this line starts.
    if (line.innerTab && next.leadingTab) {
        for (std::size_t i = 0; i < line.gapCount; ++i) {
            if (line.gapEnds[i] == next.indent) return true;
        }
    }
    return false;
}

// The rules that read what came before the lines, or the file's layout.

Decision list_item(const BreakFacts& c) {
    if (!c.next.marked) return std::nullopt;
    // A number or a dash that a wrapped sentence happens to bring to the
    // start of a line: the line before runs on to the margin, unfinished,
    // and the "item" stands where that text stands.
    const bool runsOn = !c.line.sentenceEnd && !c.line.marked && c.next.indent == c.line.indent &&
                        c.line.end * 10 >= c.width * 7;
    if (runsOn) return std::nullopt;
    return keep(Rule::ListItem);
}

bool table(const BreakFacts& c, const LinePairSigns& signs) {
    // Justified text pads its lines with spaces, and two padded lines share
    // a gap or two by chance; the rows of a table share most of theirs.
    const bool padded = c.justified && (c.line.end == c.width || c.next.end == c.width);
    const std::size_t fewer = std::min(c.line.gapCount, c.next.gapCount);
    const std::size_t needed = padded ? std::max<std::size_t>(3, (fewer * 2 + 2) / 3) : 1;
    if (signs.alignedGaps >= needed || signs.tableAlways) return true;
    // A gap wider than a sentence's spacing, after a first cell of a few
    // characters: the line is a row of columns, and a next line that starts
    // again at the first column is the next row, even with the other cells
    // empty. (A description that wraps goes on under its own column.)
    const bool row = c.line.widestGap >= kColumnGap && c.line.widestGapStart >= c.line.indent + 3 &&
                     !(c.justified && c.line.end + 2 >= c.width && c.line.widestGap < 6);
    return row && c.next.indent <= c.line.indent;
}

bool code(const BreakFacts& c, const LinePairSigns& signs) {
    if (signs.codeAlways) return true;
    // The parameters of a declaration that goes on over several lines.
    const bool inCode = c.beforeBreak.rule == Rule::Code && !c.beforeBlank;
    return inCode && c.line.words <= 6 && c.line.goesOn;
}

Decision centred(const BreakFacts& c) {
    const int left = c.line.indent;
    const int right = int(c.width) - int(c.line.end);
    // Centred text stands alone: a short line, not aligned with the next.
    const bool alone = (c.line.end - c.line.indent) * 10 <= c.width * 7 && c.next.indent != c.line.indent;
    if (left >= 10 && right >= 8 && std::abs(left - right) <= 3 && alone) return keep(Rule::Centred);
    // Two short lines centred on the same column, whatever the margin.
    const auto shortLine = [&](const LineFacts& l) { return l.indent >= 8 && (l.end - l.indent) * 10 <= c.width * 7; };
    const int mid = c.line.indent + c.line.end, nextMid = c.next.indent + c.next.end;
    if (shortLine(c.line) && shortLine(c.next) && c.next.indent != c.line.indent && std::abs(mid - nextMid) <= 1) {
        return keep(Rule::Centred);
    }
    return std::nullopt;
}

Decision indents(const BreakFacts& c) {
    if (c.next.indent > c.line.indent + 1) {
        // The first line of an item or of a hanging paragraph stands out
        // of the lines that continue it.
        if (c.line.marked || starts_paragraph(c)) return std::nullopt;
        return keep(Rule::FirstLineIndent);
    }
    if (c.next.indent < c.line.indent) {
        // A paragraph's indented first line, its body further left.
        if (starts_paragraph(c)) return std::nullopt;
        return keep(Rule::Outdent);
    }
    return std::nullopt;
}

Decision fit(const BreakFacts& c) {
    const int room = int(c.width) - int(c.line.end) - 1;
    const bool fits = c.next.firstWord <= room;
    if (!fits) return std::nullopt;
    if (c.line.sentenceEnd) {
        // Where blank lines separate paragraphs, a sentence may end anywhere
        // in one; only a line well short of the margin, or one that
        // announces what follows, ends it.
        const bool wellShort = c.line.end * 10 < c.width * 6;
        if (c.line.announces || wellShort || c.indentParagraphs) return keep(Rule::ShortLine);
        return std::nullopt;
    }
    if (c.line.end * 10 < c.width * 7) {
        const bool title = c.line.words <= 8 && c.line.titleStart;
        return keep(title ? Rule::Heading : Rule::WordWouldFit);
    }
    return std::nullopt;
}

// The rules in the order they are asked: what is certain first, then what a
// page's layout shows, then what the wrap width says. (Called one by one,
// not from a table, so that each is compiled into the line's decision.)
// Those before `code` do not read the line end before.
Decision decide_before_code(const BreakFacts& c, const LinePairSigns& signs) {
    if (signs.firstDecides) return signs.first;
    if (Decision d = list_item(c)) return *d;
    if (signs.sameStart) return keep(Rule::SameStart);
    if (table(c, signs)) return keep(Rule::Table);
    return std::nullopt;
}

LineBreakDecision decide_from_code(const BreakFacts& c, const LinePairSigns& signs) {
    if (code(c, signs)) return keep(Rule::Code);
    if (signs.fileList) return keep(Rule::FileList);
    if (signs.keyValue) return keep(Rule::KeyValue);
    Decision d;
    if ((d = centred(c)) || (d = indents(c)) || (d = fit(c))) return *d;
    return join(Rule::Wrapped);
}

}  // namespace

LinePairSigns line_pair_signs(const LineShape& line, const LineShape& next) {
    LinePairSigns s;
    Decision d;
    if ((d = form_feed(line, next)) || (d = hyphen_split(line, next)) || (d = box_art(line, next)) ||
        (d = rule_line(line, next))) {
        s.first = *d;
        s.firstDecides = true;
        return s;  // the rest is never asked
    }
    s.sameStart = same_start(line, next);
    s.alignedGaps = aligned_gaps(line, next);
    s.tableAlways = table_always(line, next);
    s.codeAlways = line.codeLike || next.codeLike || line.openCall;
    s.fileList = line.fileName && next.fileName;
    s.keyValue = line.keyValue && next.keyValue;
    return s;
}

LineFacts line_facts(const LineShape& line, bool continued) {
    LineFacts f;
    f.indent = line.indent;
    f.end = line.end;
    f.firstWord = line.firstWord;
    f.widestGapStart = line.widestGapStart;
    f.gapCount = line.gapCount;
    f.widestGap = line.widestGap;
    f.words = static_cast<uint8_t>(std::min<uint16_t>(line.words, 255));
    f.blank = line.blank;
    f.sentenceEnd = line.sentenceEnd;
    f.marked = line.marker != Marker::None;
    f.goesOn = line.last == U',' || line.last == U')';
    f.announces = line.last == U':';
    f.titleStart = is_upper(line.first) || is_digit(line.first);
    f.prose = line.letters * 10 >= line.visible * 6;
    f.continued = continued;
    return f;
}

PresumedBreak presume_line_break(const LineFacts& line, const LineFacts& next, const LinePairSigns& signs,
                                 LayoutWord layout) {
    PresumedBreak p;
    if (line.continued || line.blank || next.blank) {
        // As the engine decides them, the next line there.
        p.layout = kAnyLayout;
        const LineBreakDecision d =
            line.continued ? LineBreakDecision{LineBreak::JoinNoSpace, Rule::LongLine} : keep(Rule::BlankLine);
        p.after.fill(d);
        p.kindAfter.fill(static_cast<uint8_t>(before_kind(line.blank, d)));
        return p;
    }
    p.layout = layout;
    const auto width = static_cast<uint16_t>(layout & 0xFFFF);
    const bool justified = (layout >> 16) & 1, indentParagraphs = (layout >> 17) & 1;
    // A line end before of each kind (before_kind).
    constexpr LineBreakDecision kJoined{LineBreak::Join, Rule::Wrapped};
    constexpr LineBreakDecision kCode{LineBreak::Keep, Rule::Code};
    const BreakFacts goesOn{false, kJoined, line, next, width, justified, indentParagraphs};
    if (Decision d = decide_before_code(goesOn, signs)) {
        p.after.fill(*d);
    } else {
        p.after[0] = decide_from_code(goesOn, signs);
        p.after[1] = decide_from_code(BreakFacts{true, kJoined, line, next, width, justified, indentParagraphs}, signs);
        p.after[2] = decide_from_code(BreakFacts{false, kCode, line, next, width, justified, indentParagraphs}, signs);
    }
    for (std::size_t k = 0; k < kBeforeKinds; ++k) p.kindAfter[k] = static_cast<uint8_t>(before_kind(false, p.after[k]));
    return p;
}

LineBreakDecision decide_line_break(const BreakContext& c) { return decide_line_break(c, line_pair_signs(c.line, c.next)); }

LineBreakDecision decide_line_break(const BreakContext& c, const LinePairSigns& signs) {
    const LineFacts line = line_facts(c.line), next = line_facts(c.next);
    return decide_line_break(BreakFacts{c.beforeBlank, c.beforeBreak, line, next, c.width, c.justified, c.indentParagraphs},
                             signs);
}

LineBreakDecision decide_line_break(const BreakFacts& c, const LinePairSigns& signs) {
    if (Decision d = decide_before_code(c, signs)) return *d;
    return decide_from_code(c, signs);
}

}  // namespace ptx::host::reflow
