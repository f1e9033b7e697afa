#include "preview/break_alignment.h"

namespace ptx::host {

namespace {

constexpr int TAB = 9;
constexpr int CR = 13;
constexpr int SP = 32;

bool is_blank(int c) { return c == SP || c == TAB; }

constexpr const char* kNotKnown = "What the document shows here is not what the rules say: the rule is not known.";

}  // namespace

bool TextStream::refill() {
    while (!ended_) {
        chunk_.clear();
        at_ = 0;
        if (!next_(&chunk_)) {
            ended_ = true;
            chunk_.clear();
            return false;
        }
        if (!chunk_.empty()) return true;
    }
    return false;
}

AlignedLine BreakAlignment::line(const RawLine& raw, const std::optional<LineDecision>& predicted) {
    AlignedLine out;
    auto keep = [&](int c) {
        if (out.text.size() < bound_) out.text.push_back(static_cast<char>(c));
        else out.textCut = true;
    };
    // The blanks that start the line, then its text bytes with the blanks
    // between them; zero bytes count for nothing on either side.
    uint64_t left = raw.textBytes;
    std::size_t blanks = 0;  // after the line's last text byte
    while (left > 0) {
        const int c = doc_.take();
        if (c < 0) {
            lost_ = true;
            break;
        }
        if (c == 0) continue;
        if (c == CR) {  // a line end inside the line: nothing lines up any more
            ++unexplained_;
            continue;
        }
        keep(c);
        if (is_blank(c)) continue;
        --left;
    }
    // The blanks after the text, and as many zero bytes as the line has
    // after its text: any further ones are the next line's.
    uint64_t zeros = 0;
    for (int c = doc_.peek(); (c == 0 && zeros < raw.trailingZeros) || is_blank(c); c = doc_.peek()) {
        doc_.take();
        if (c == 0) ++zeros;
        else ++blanks;
    }
    if (!raw.ended) return out;

    const bool crFollows = doc_.peek() == CR;
    if (given_) {
        if (crFollows) doc_.take();
        if (predicted && !lost_ && crFollows) {
            out.decision = predicted;
        } else {  // a document that keeps every line end has a CR here
            ++unexplained_;
            out.decision = LineDecision{crFollows ? BreakKind::Keep : blanks > 0 ? BreakKind::Join : BreakKind::JoinNoSpace,
                                        "?", kNotKnown, false};
        }
        return out;
    }
    LineDecision d = predicted.value_or(LineDecision{});
    bool agrees = predicted.has_value() && !lost_;
    switch (d.kind) {
    case BreakKind::Keep: agrees = agrees && crFollows; break;
    // A CR after the blanks may be the next line's, an empty line the
    // model has kept.
    case BreakKind::Join: agrees = agrees && blanks > 0; break;
    // Nothing is added; blanks that end the line itself may stand there.
    case BreakKind::JoinNoSpace: agrees = agrees && (blanks == 0 || raw.trailingBlank); break;
    }
    if (agrees) {
        if (d.kind == BreakKind::Keep) doc_.take();
    } else {
        ++unexplained_;
        d.explained = false;
        d.rule = "?";
        d.reason = kNotKnown;
        if (crFollows) {
            doc_.take();
            d.kind = BreakKind::Keep;
        } else {
            d.kind = blanks > 0 ? BreakKind::Join : BreakKind::JoinNoSpace;
        }
    }
    out.decision = std::move(d);
    return out;
}

}  // namespace ptx::host
