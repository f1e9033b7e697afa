// The filter reads a CR's fate from the byte before it, the bytes after it
// and what it has counted on the line (its tab stops), and it skips the
// blanks that start a line it joined. The model keeps the same counts over
// the same bytes, so that it names the rule the filter followed.
#include "preview/filter_break_model.h"

namespace ptx::host {

namespace {

constexpr uint8_t TAB = 9;
constexpr uint8_t LF = 10;
constexpr uint8_t CR = 13;
constexpr uint8_t SP = 32;
// Outside the range of a byte, so it matches no byte of the file; the look-ahead values are int
// for its sake.
constexpr int kEnd = -1;

}  // namespace

const char* filter_rule_name(FilterRule rule) {
    switch (rule) {
    case FilterRule::NoConversion: return "rule 1: as is";
    case FilterRule::BeforeTag: return "rule 2: before a tag";
    case FilterRule::NextIndented: return "rule 3: next indented";
    case FilterRule::TableRow: return "rule 3: table row";
    case FilterRule::EndOfFile: return "rule 3: last line";
    case FilterRule::AfterLineEnd: return "rule 4: empty line";
    case FilterRule::AfterKeptLine: return "rule 5: after a kept line";
    case FilterRule::Hyphen: return "rule 6: hyphen";
    case FilterRule::TrailingSpace: return "rule 6: ends in a space";
    case FilterRule::BeforeEmptyLine: return "rule 6: before an empty line";
    case FilterRule::Wrap: return "rule 7: wrapped line";
    }
    return "";
}

const char* filter_rule_reason(FilterRule rule) {
    switch (rule) {
    case FilterRule::NoConversion: return "Rule 1. No conversion: every line end is kept.";
    case FilterRule::BeforeTag: return "Rule 2. The next line starts with '<': line ends before a tag are kept.";
    case FilterRule::AfterLineEnd: return "Rule 4. Nothing stands on the line but its end: an empty line is kept.";
    case FilterRule::AfterKeptLine:
        return "Rule 5. The line before was kept as a table, list or indented line: this line's end is kept too.";
    case FilterRule::NextIndented:
        return "Rule 3. Keep tables, lists and indents: the next line starts with a space or a tab.";
    case FilterRule::TableRow: return "Rule 3. Keep tables, lists and indents: the line has two or more tab stops.";
    case FilterRule::EndOfFile: return "Rule 3. Keep tables, lists and indents: nothing follows the line.";
    case FilterRule::Hyphen: return "Rule 6. The line ends in '-': a word split at a hyphen is joined without a space.";
    case FilterRule::TrailingSpace: return "Rule 6. The line ends in a space: it is joined, and no space is added.";
    case FilterRule::BeforeEmptyLine:
        return "Rule 6. After a kept line and before an empty line the line end is dropped: the empty line ends the "
               "paragraph.";
    case FilterRule::Wrap:
        return "Rule 7. Remove extra carriage returns: a line of a paragraph is joined to the next with a space, "
               "without the next line's indent.";
    }
    return "";
}

// The model names a rule for every CR, so explained starts out true; the alignment clears it where
// the document shows something else.
LineDecision filter_decision(const FilterBreak& b) {
    return LineDecision{b.kind, filter_rule_name(b.rule), filter_rule_reason(b.rule), true};
}

void FilterBreakModel::feed(std::span<const uint8_t> bytes, std::vector<FilterBreak>* out) {
    for (const uint8_t raw : bytes) {
        const uint64_t at = position_++;
        // Blocks start at 0, 100, 1124, 2148 and so on. From a zero byte to the end of its block
        // the bytes reach the rules unconverted; the next block converts again.
        if (at == 0 || (at >= kFirstBlock && (at - kFirstBlock) % kBlockSize == 0)) zeroInBlock_ = false;
        if (raw == 0) zeroInBlock_ = true;
        take(zeroInBlock_ ? raw : choice_.oemToAnsi[raw], out);
    }
}

// A CR still waiting for its look-ahead is decided with kEnd; text without a CR behind it yields
// no decision.
void FilterBreakModel::finish(std::vector<FilterBreak>* out) {
    if (mode_ == Mode::AfterCr || mode_ == Mode::AfterCrLf) {
        decide(kEnd, out);
    } else if (mode_ == Mode::SecondPeek) {
        save_or_strip(kEnd, out);
    }
}

// One byte can settle the CR before it and then be read itself. With only stripCr on, A CR LF CR
// LF B gives Join at the second CR and Keep at B.
void FilterBreakModel::take(uint8_t b, std::vector<FilterBreak>* out) {
    switch (mode_) {
    case Mode::SkipBlanks:
        if (b == SP || b == TAB || b == LF) return;
        mode_ = Mode::Text;
        break;
    case Mode::AfterCr:
        // The look-ahead behind a CR passes over the LF of CR LF.
        if (b == LF) {
            mode_ = Mode::AfterCrLf;
            return;
        }
        [[fallthrough]];
    case Mode::AfterCrLf:
        decide(b, out);
        if (mode_ == Mode::SecondPeek) return;  // b was the LF the second look-ahead passes over
        break;
    case Mode::SecondPeek:
        save_or_strip(b, out);
        break;
    case Mode::Text: break;
    }
    // What the look-ahead saw is read again as text.
    if (mode_ == Mode::SkipBlanks && (b == SP || b == TAB || b == LF)) return;
    if (mode_ == Mode::SkipBlanks) mode_ = Mode::Text;
    if (b != CR) {
        text_byte(b);
        return;
    }
    // The held run of spaces ends at the CR, so it has to be counted before decide() looks at
    // tabs_.
    if (pendingSpaces_ > 0) {
        if (pendingSpaces_ >= choice_.spaces) ++tabs_;
        pendingSpaces_ = 0;
    }
    lastBeforeCr_ = lastChar_;
    // Needs no look-ahead: the decision goes out at once and the mode stays Text.
    if (!choice_.stripCr) {
        out->push_back({BreakKind::Keep, FilterRule::NoConversion});
        after_cr();
        return;
    }
    mode_ = Mode::AfterCr;
}

void FilterBreakModel::text_byte(uint8_t b) {
    // With the spaces option on, a run is only counted here and weighed when it ends; the two and
    // three space flags below then stay unset.
    if (choice_.spaces > 0 && b == SP) {
        ++pendingSpaces_;
        lastChar_ = SP;
        return;
    }
    if (pendingSpaces_ > 0) {
        if (pendingSpaces_ >= choice_.spaces) ++tabs_;
        pendingSpaces_ = 0;
    }
    // A run of tabs counts once, and a tab right after a line end is an indent, not a tab stop: A
    // TAB B TAB TAB C gives 2.
    if (b == TAB && choice_.keepTables && lastChar_ != TAB && lastChar_ != CR && lastChar_ != LF) ++tabs_;
    // Three or more spaces make one tab stop, counted when the run ends: the second space sets
    // twoSpaces_, the third threeSpaces_, further ones change nothing.
    if (b == SP && lastChar_ == SP && !threeSpaces_) {
        if (twoSpaces_) threeSpaces_ = true;
        else twoSpaces_ = true;
    }
    lastChar_ = b;
    if (b != SP) {
        twoSpaces_ = false;
        if (threeSpaces_) {
            threeSpaces_ = false;
            ++tabs_;
        }
    }
}

// With keepTables on, tabs_ is cleared before this runs, so a run of three or more spaces that
// ended the line counts toward the next line's tab stops.
void FilterBreakModel::after_cr() {
    lastChar_ = CR;
    twoSpaces_ = false;
    if (threeSpaces_) {
        threeSpaces_ = false;
        ++tabs_;
    }
}

void FilterBreakModel::decide(int next, std::vector<FilterBreak>* out) {
    mode_ = Mode::Text;
    if (next == '<') {
        out->push_back({BreakKind::Keep, FilterRule::BeforeTag});
        if (choice_.keepTables) keptLast_ = true;
        tabs_ = 0;
        after_cr();
        return;
    }
    if (choice_.keepTables) {
        const bool lineKept = next == SP || next == TAB || next == kEnd || tabs_ >= 2;
        // An empty line is left to save_or_strip(), which keeps it under rule 4 and clears
        // keptLast_.
        if (lineKept && lastBeforeCr_ != CR) {
            const FilterRule rule = next == kEnd ? FilterRule::EndOfFile
                                    : (next == SP || next == TAB) ? FilterRule::NextIndented
                                                                 : FilterRule::TableRow;
            out->push_back({BreakKind::Keep, rule});
            keptLast_ = true;
            tabs_ = 0;
            after_cr();
            return;
        }
    }
    // The second look-ahead passes over an LF too.
    if (next == LF) {
        mode_ = Mode::SecondPeek;
        return;
    }
    save_or_strip(next, out);
}

// next2 is CR when the next line is empty. After a kept line, "end" before more text is kept by
// rule 5; before an empty line its CR is dropped, and the empty line's own CR, with a CR before
// it, is kept. The order of the tests is the order of the rules.
void FilterBreakModel::save_or_strip(int next2, std::vector<FilterBreak>* out) {
    mode_ = Mode::Text;
    const uint8_t lc = lastBeforeCr_;
    FilterBreak b{BreakKind::Keep, FilterRule::AfterLineEnd};
    if (lc == LF || lc == CR) {
        b = {BreakKind::Keep, FilterRule::AfterLineEnd};
    } else if (keptLast_ && next2 != CR) {
        b = {BreakKind::Keep, FilterRule::AfterKeptLine};
    } else if (lc == '-') {
        b = {BreakKind::JoinNoSpace, FilterRule::Hyphen};
    } else if (lc == SP) {
        b = {BreakKind::Join, FilterRule::TrailingSpace};
    } else if (keptLast_) {
        b = {BreakKind::JoinNoSpace, FilterRule::BeforeEmptyLine};
    } else {
        b = {BreakKind::Join, FilterRule::Wrap};
    }
    out->push_back(b);
    // Only a joined line loses the next line's indent; after a kept one the blanks are text.
    if (b.kind != BreakKind::Keep) mode_ = Mode::SkipBlanks;
    // Cleared even when rule 5 has just kept this line, so a kept table or indented line carries
    // over to one following line, not to a whole run.
    if (choice_.keepTables) {
        keptLast_ = false;
        tabs_ = 0;
    }
    after_cr();
}

}  // namespace ptx::host
