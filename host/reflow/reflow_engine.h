// The reflow as a stream: lines of a file go in one at a time, and come out
// a little later, each with the decision for the line end after it. The
// engine holds a fixed window of lines (a few pages), so its memory does not
// grow with the file.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "reflow/layout_rules.h"
#include "reflow/line_break_decision.h"
#include "reflow/line_shape.h"

namespace ptx::host::reflow {

class LineSink {
public:
    virtual ~LineSink() = default;
    // Line `number` (from 0) as it was pushed, with the decision for the line
    // end after it. text is valid during the call only. Lines arrive in order,
    // each exactly once.
    virtual void line(uint64_t number, std::string_view text, LineBreakDecision after) = 0;
    // The decisions of lines first, first + 1, ... that came without their
    // texts (ReflowEngine::push_lines), a run at a time, in the same order:
    // by default each goes to line() with an empty text.
    virtual void decided(uint64_t first, std::span<const LineBreakDecision> after) {
        for (std::size_t i = 0; i < after.size(); ++i) line(first + i, {}, after[i]);
    }
};

class ReflowEngine {
public:
    // Lines looked at beyond the one decided: enough for the file's wrap
    // width to be known before the first paragraph is decided.
    static constexpr std::size_t kLookahead = 128;
    // A line reaches the sink while it is among the last kWindow lines pushed.
    static constexpr std::size_t kWindow = kLookahead + 2;
    // Longer lines are pushed in pieces (see push_line), so the window's
    // memory is bounded as well.
    static constexpr std::size_t kMaxLineBytes = 16384;

    explicit ReflowEngine(LineSink& sink);
    ReflowEngine(const ReflowEngine&) = delete;
    ReflowEngine& operator=(const ReflowEngine&) = delete;

    // One line of the file, UTF-8 text without its line end. Control
    // characters stand for themselves (a tab is U+0009, a form feed U+000C,
    // Escape U+001B). continued: the line goes on in the next push, because
    // it was too long to hold (the break between the pieces is no line end).
    void push_line(std::string_view utf8, bool continued = false);
    // A line measured already (measure_line of its text) whose text the sink
    // does not need: the sink gets it with an empty text.
    void push_measured(const LineShape& shape, bool continued = false);
    // The same in place: next_shape() makes room for the next line (the
    // line that leaves the window is decided and passed on first) and gives
    // its shape, blank, to be measured into; push_shape() pushes the line.
    LineShape& next_shape();
    void push_shape(bool continued = false);
    // A measured line whose shape the engine reads where it is, with no
    // copy: it stays there, unchanged, until the line reaches the sink.
    // withNext, where the caller has them: line_pair_signs of this line's
    // shape and the next line's.
    void push_kept(const LineShape& shape, bool continued = false, const LinePairSigns* withNext = nullptr);
    // Lines measured elsewhere, a run of them, as the engine reads them:
    // facts[i] (line_facts of line i, with whether it is continued), and,
    // for every line but the last, pairs[i] of line i and line i + 1 and
    // presumed[i] the decisions at their line end (presume_line_break under
    // some layout, best layout_now(); any where either line is blank). Of
    // their shapes the engine reads the first at once and the last where it
    // is, unchanged until the next line is pushed (or finish()). The
    // decisions made meanwhile reach the sink's decided() before this
    // returns.
    void push_lines(std::span<const LineFacts> facts, std::span<const LinePairSigns> pairs,
                    std::span<const PresumedBreak> presumed, const LineShape& first, const LineShape& last);
    // The file's layout as of the line decided last (kNoLayout before the
    // first), for the decisions presumed on other threads: it changes
    // seldom once the file has shown a few pages.
    LayoutWord layout_now() const { return layoutNow_.load(std::memory_order_relaxed); }
    // The file has ended: the remaining lines are decided and passed on
    // (those without their texts a run at a time, to decided()).
    void finish();

    uint64_t lines_pushed() const { return pushed_; }

private:
    // Slot i + k of the ring, k at most kWindow.
    static std::size_t ahead(std::size_t i, std::size_t k) { return i + k >= kWindow ? i + k - kWindow : i + k; }
    void decide_next();
    // The decision of the rules, asked here (none presumed, or under
    // another layout).
    LineBreakDecision decide_asking();
    // The line decided goes to the sink.
    void pass_on(LineBreakDecision d);
    // The line's facts go into the ring; shape: its shape, whose signs
    // with the line before are taken now, and with the next once it comes.
    void push_at(const LineShape& shape, const LineFacts& facts, const LinePairSigns* withNext);
    // The line into the ring, with what the caller gives of it and the next.
    void push_one(const LineFacts& facts, const LinePairSigns* withNext, const PresumedBreak* presumed);
    // push_lines' lines from i to the one before the last, the window full;
    // gives the last.
    std::size_t push_full(std::span<const LineFacts> facts, std::span<const LinePairSigns> pairs,
                          std::span<const PresumedBreak> presumed, std::size_t i);
    void pair_with_last(const LineShape& shape);
    // What the line adds to the file's layout, pushed into `slot` after the
    // lines in the slots before.
    LayoutStep step_of(const LineFacts& line, std::size_t slot) const;
    void pass_on_decided();

    LineSink& sink_;
    // The ring of lines: what the rules read of each, and of each with the
    // next once the next has come.
    std::array<LineFacts, kWindow> facts_{};
    std::array<LinePairSigns, kWindow> pairs_{};
    std::array<PresumedBreak, kWindow> presumed_{};
    std::array<LineShape, kWindow> shapes_;  // the shapes the engine holds itself
    // The shape of the line pushed last, until the next comes; paired: its
    // signs with the next were given.
    const LineShape* last_ = nullptr;
    bool lastPaired_ = false;
    bool previousBlank_ = true;  // the line decided last (none yet: the file starts as after a blank line)
    // The lines' texts, kept once a line has come with its text
    // (push_line); a measured line has none.
    std::array<std::string, kWindow> texts_;
    bool hasTexts_ = false;
    FileLayout file_;
    uint64_t pushed_ = 0;
    uint64_t decided_ = 0;
    // The slots of the lines pushed_ and decided_ (their numbers modulo kWindow).
    std::size_t pushSlot_ = 0;
    std::size_t decideSlot_ = 0;
    LineBreakDecision previous_{LineBreak::Keep, Rule::BlankLine};
    LayoutWord layout_ = kNoLayout;  // layoutNow_, as this thread has it
    std::atomic<LayoutWord> layoutNow_{kNoLayout};
    // Inside push_lines: the decisions wait here, to reach the sink a run
    // at a time.
    bool inRun_ = false;
    std::size_t waiting_ = 0;
    std::array<LineBreakDecision, 512> decisions_{};
};

}  // namespace ptx::host::reflow
