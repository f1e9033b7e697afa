// Which of the filter's line-break rules decides each line end of a file
// under the options of its dialog, told from the file's bytes as the filter
// reads them. The document itself says only what became of a line end; this
// says why, and the preview checks the two against each other line by line.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "preview/line_decision.h"

namespace ptx::host {

struct FilterChoice {
    // The module's OEM to ANSI conversion, which runs before the rules look
    // at a byte: a rule of box drawing reaches them as '-', a hyphen.
    std::span<const uint8_t, 256> oemToAnsi;
    bool stripCr = false;
    bool keepTables = false;  // only with stripCr
    unsigned spaces = 0;      // runs of this many spaces become a tab; 0: off
};

enum class FilterRule {
    NoConversion,    // the lines are kept as they are
    BeforeTag,       // the next line starts with '<'
    AfterLineEnd,    // nothing stood before the CR but a line end: an empty line
    AfterKeptLine,   // the line before kept its end (tables, lists and indents)
    NextIndented,    // the next line starts with a space or a tab
    TableRow,        // two or more tab stops on the line
    EndOfFile,       // nothing follows the line
    Hyphen,          // a word split at a hyphen
    TrailingSpace,   // the line ends in a space already
    BeforeEmptyLine, // after a kept line, before an empty line: the CR goes
    Wrap,            // a line of a paragraph
};

struct FilterBreak {
    BreakKind kind;
    FilterRule rule;
    bool operator==(const FilterBreak&) const = default;
};

const char* filter_rule_name(FilterRule rule);
const char* filter_rule_reason(FilterRule rule);
LineDecision filter_decision(const FilterBreak& b);

// Fed the file's bytes in order, in pieces of any size; each CR of the file
// is one line end, decided once the bytes after it are seen (or the file
// has ended), and appended to *out in order.
class FilterBreakModel {
public:
    explicit FilterBreakModel(const FilterChoice& choice) : choice_(choice) {}
    // The blocks the filter reads and converts, each only up to its first
    // zero byte: the first 100 bytes (read to tell text from binary), then
    // 1024 at a time.
    static constexpr uint64_t kFirstBlock = 100;
    static constexpr uint64_t kBlockSize = 1024;
    void feed(std::span<const uint8_t> bytes, std::vector<FilterBreak>* out);
    void finish(std::vector<FilterBreak>* out);

private:
    enum class Mode { Text, SkipBlanks, AfterCr, AfterCrLf, SecondPeek };
    void take(uint8_t b, std::vector<FilterBreak>* out);
    void text_byte(uint8_t b);
    void decide(int next, std::vector<FilterBreak>* out);
    void save_or_strip(int next2, std::vector<FilterBreak>* out);
    void after_cr();

    FilterChoice choice_;
    Mode mode_ = Mode::Text;
    uint8_t lastChar_ = 0;
    uint8_t lastBeforeCr_ = 0;
    int tabs_ = 0;
    bool twoSpaces_ = false;
    bool threeSpaces_ = false;
    bool keptLast_ = false;
    unsigned pendingSpaces_ = 0;
    uint64_t position_ = 0;
    bool zeroInBlock_ = false;
};

}  // namespace ptx::host
