// What the document made of each line of the file. The filter changes only
// line ends, spaces and tabs (and a host may drop zero bytes), so the
// document's other bytes are the file's, one for one and in order: counting
// them splits the document's text at the file's lines, and what stands
// between two lines in the document (a CR, blanks or nothing) is what became
// of that line end. The rule the model names for it is checked against that;
// where the two disagree the document wins and the rule is unknown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "preview/line_decision.h"
#include "preview/raw_lines.h"

namespace ptx::host {

// The document's text as it arrives, in pieces; next() gives the next piece
// into *chunk and returns false at the end.
class TextStream {
public:
    explicit TextStream(std::function<bool(std::string* chunk)> next) : next_(std::move(next)) {}
    int peek() {
        if (at_ == chunk_.size() && !refill()) return -1;
        return static_cast<uint8_t>(chunk_[at_]);
    }
    int take() {
        const int c = peek();
        if (c >= 0) ++at_;
        return c;
    }

private:
    bool refill();
    std::function<bool(std::string*)> next_;
    std::string chunk_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

struct AlignedLine {
    std::string text;  // the document's text of the line (code page 1252), without the blanks that end it
    bool textCut = false;  // longer than the bound: the rest is not in text
    std::optional<LineDecision> decision;  // none for a last line without a line end
};

class BreakAlignment {
public:
    // given: the decisions are the host's own, over a document with every
    // line end kept, so they are taken as they come.
    BreakAlignment(TextStream& document, std::size_t textBound, bool given = false)
        : doc_(document), bound_(textBound), given_(given) {}
    // The lines in order, each with the model's decision for its end (none
    // when the model has none).
    AlignedLine line(const RawLine& raw, const std::optional<LineDecision>& predicted);
    uint64_t unexplained() const { return unexplained_; }
    // The document ended before the file's text did.
    bool lost() const { return lost_; }

private:
    TextStream& doc_;
    std::size_t bound_;
    bool given_;
    uint64_t unexplained_ = 0;
    bool lost_ = false;
};

}  // namespace ptx::host
