#include "reflow/layout_rules.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace ptx::host::reflow {

// Lines shorter than this say little about the right margin: headings, list
// items, code.
constexpr uint16_t kMarginLineMin = 40;
constexpr uint16_t kDefaultWidth = 80;

void FileLayout::add(const LineShape& line) {
    if (line.blank || line.end < kMarginLineMin) return;
    ++ends_[std::min<std::size_t>(line.end, kColumns - 1)];
    ++counted_;
}

uint16_t FileLayout::wrap_width() const {
    if (cachedAt_ == counted_) return cached_;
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

bool starts_paragraph(const BreakContext& c) { return c.before.blank || c.beforeBreak == LineBreak::Keep; }

Decision form_feed(const BreakContext& c) {
    if (c.line.formFeed || c.next.formFeed) return keep(Rule::FormFeed);
    return std::nullopt;
}

Decision hyphen_split(const BreakContext& c) {
    if (c.line.last == U'-' && is_letter(c.line.beforeLast) && is_lower(c.next.first) && !c.line.ruleLine &&
        !c.line.codeLike) {
        return LineBreakDecision{LineBreak::JoinNoSpace, Rule::HyphenSplit};
    }
    return std::nullopt;
}

Decision rule_line(const BreakContext& c) {
    if (c.next.ruleLine && !c.line.ruleLine && std::abs(int(c.next.end) - int(c.line.end)) <= 3) {
        return keep(Rule::Underline);
    }
    if (c.line.ruleLine || c.next.ruleLine || c.line.endsInRule) return keep(Rule::RuleLine);
    return std::nullopt;
}

Decision box_art(const BreakContext& c) {
    const auto art = [](const LineShape& l) { return l.boxChars >= 2 || l.escape || l.framed; };
    if (art(c.line) || art(c.next)) return keep(Rule::BoxArt);
    return std::nullopt;
}

Decision list_item(const BreakContext& c) {
    if (c.next.marker != Marker::None) return keep(Rule::ListItem);
    return std::nullopt;
}

Decision table(const BreakContext& c) {
    for (std::size_t i = 0; i < c.line.gapCount; ++i) {
        for (std::size_t j = 0; j < c.next.gapCount; ++j) {
            if (c.line.gapEnds[i] == c.next.gapEnds[j]) return keep(Rule::Table);
        }
    }
    if (c.line.innerTab && c.next.innerTab) return keep(Rule::Table);
    return std::nullopt;
}

Decision code(const BreakContext& c) {
    if (c.line.codeLike || c.next.codeLike) return keep(Rule::Code);
    return std::nullopt;
}

Decision key_value(const BreakContext& c) {
    if (c.line.keyValue && c.next.keyValue) return keep(Rule::KeyValue);
    return std::nullopt;
}

Decision centred(const BreakContext& c) {
    const int left = c.line.indent;
    const int right = int(c.width) - int(c.line.end);
    if (left >= 8 && right >= 8 && std::abs(left - right) <= 3) return keep(Rule::Centred);
    return std::nullopt;
}

Decision indents(const BreakContext& c) {
    if (c.next.indent > c.line.indent) {
        // The first line of an item or of a hanging paragraph stands out
        // of the lines that continue it.
        if (c.line.marker != Marker::None || starts_paragraph(c)) return std::nullopt;
        return keep(Rule::FirstLineIndent);
    }
    if (c.next.indent < c.line.indent) {
        // A paragraph's indented first line, its body further left.
        if (starts_paragraph(c)) return std::nullopt;
        return keep(Rule::Outdent);
    }
    return std::nullopt;
}

Decision fit(const BreakContext& c) {
    const int room = int(c.width) - int(c.line.end) - 1;
    const bool fits = c.next.firstWord <= room;
    if (!fits) return std::nullopt;
    if (c.line.sentenceEnd) return keep(Rule::ShortLine);
    if (c.line.end * 10 < c.width * 7) {
        const bool title = c.line.words <= 8 && (is_upper(c.line.first) || is_digit(c.line.first));
        return keep(title ? Rule::Heading : Rule::WordWouldFit);
    }
    return std::nullopt;
}

using RuleFn = Decision (*)(const BreakContext&);

// In the order they are asked: what is certain first, then what a page's
// layout shows, then what the wrap width says.
constexpr RuleFn kRules[] = {form_feed, hyphen_split, box_art, rule_line, list_item, table,
                             code,      key_value,    centred,   indents,  fit};

}  // namespace

LineBreakDecision decide_line_break(const BreakContext& c) {
    for (const RuleFn rule : kRules) {
        if (const Decision d = rule(c)) return *d;
    }
    return join(Rule::Wrapped);
}

}  // namespace ptx::host::reflow
