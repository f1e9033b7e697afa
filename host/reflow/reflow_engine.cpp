/*
 * Lines pass through a ring of kWindow slots, where the rules read a line's facts, its signs with
 * the next line and any decisions presumed for it. Pushing into a full window first decides the
 * oldest line, and finish() decides what is left. Each decision depends on the one before it, so
 * lines are decided strictly in order. A presumed decision is taken if its layout still matches
 * the file's; otherwise the rules are asked. Decisions go to the sink singly, or gathered in
 * decisions_ while inRun_ is set.
 */
#include "reflow/reflow_engine.h"

namespace ptx::host::reflow {

namespace {
const LineShape kBlank{};
}

ReflowEngine::ReflowEngine(LineSink& sink) : sink_(sink) {
    // The file starts as after blank lines.
    facts_.fill(line_facts(kBlank));
}

void ReflowEngine::push_line(std::string_view utf8, bool continued) {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    hasTexts_ = true;
    // The slot is remembered because push_at() moves pushSlot_ on. The text is stored after that
    // call, since push_one() clears the slot's text.
    const std::size_t slot = pushSlot_;
    LineShape& shape = shapes_[slot];
    shape = measure_line(utf8);
    push_at(shape, line_facts(shape, continued), nullptr);
    texts_[slot].assign(utf8);
}

void ReflowEngine::push_measured(const LineShape& shape, bool continued) {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    shapes_[pushSlot_] = shape;
    push_shape(continued);
}

void ReflowEngine::push_kept(const LineShape& shape, bool continued, const LinePairSigns* withNext) {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    push_at(shape, line_facts(shape, continued), withNext);
}

LineShape& ReflowEngine::next_shape() {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    LineShape& shape = shapes_[pushSlot_];
    shape = kBlank;
    return shape;
}

void ReflowEngine::push_shape(bool continued) {
    const LineShape& shape = shapes_[pushSlot_];
    push_at(shape, line_facts(shape, continued), nullptr);
}

// Fills in the signs of the line before, one slot back, so it must run before pushSlot_ moves.
// Signs the caller gave with that line are left alone.
void ReflowEngine::pair_with_last(const LineShape& shape) {
    // (The line before is in the window still: a line is decided once the
    // next has come.)
    if (pushed_ > 0 && !lastPaired_) pairs_[ahead(pushSlot_, kWindow - 1)] = line_pair_signs(*last_, shape);
}

void ReflowEngine::push_at(const LineShape& shape, const LineFacts& facts, const LinePairSigns* withNext) {
    pair_with_last(shape);
    push_one(facts, withNext, nullptr);
    last_ = &shape;
    lastPaired_ = withNext != nullptr;
}

void ReflowEngine::push_one(const LineFacts& facts, const LinePairSigns* withNext, const PresumedBreak* presumed) {
    // Without this, a measured line would reach the sink with the text of the line that held the
    // slot before it.
    if (hasTexts_) texts_[pushSlot_].clear();
    facts_[pushSlot_] = facts;
    if (withNext != nullptr) pairs_[pushSlot_] = *withNext;
    if (presumed != nullptr) {
        presumed_[pushSlot_] = *presumed;
    } else {
        // The slot still holds an older line's decisions; marking the layout is enough to disown
        // them.
        presumed_[pushSlot_].layout = kNoLayout;
    }
    file_.add(facts.step.known ? facts.step : step_of(facts, pushSlot_));
    ++pushed_;
    pushSlot_ = ahead(pushSlot_, 1);
}

void ReflowEngine::push_lines(std::span<const LineFacts> facts, std::span<const LinePairSigns> pairs,
                              std::span<const PresumedBreak> presumed, const LineShape& first, const LineShape& last) {
    const std::size_t n = facts.size();
    if (n == 0) return;
    // A line decided with its text goes to the sink alone, with the text.
    inRun_ = !hasTexts_;
    pair_with_last(first);
    for (std::size_t i = 0; i < n;) {
        if (pushed_ - decided_ == kLookahead + 1) {
            // Example: 200 lines into an empty engine. The first 129 fill the window one by one,
            // push_full() takes the next 70, and the last, which has no pair yet, goes through
            // decide_next() and push_one().
            if (inRun_ && i + 1 < n) {
                i = push_full(facts, pairs, presumed, i);
                continue;
            }
            decide_next();
        }
        const bool paired = i + 1 < n;  // (the last line's next is yet to come)
        push_one(facts[i], paired ? &pairs[i] : nullptr, paired ? &presumed[i] : nullptr);
        ++i;
    }
    last_ = &last;
    lastPaired_ = false;
    pass_on_decided();
    inRun_ = false;
}

std::size_t ReflowEngine::push_full(std::span<const LineFacts> facts, std::span<const LinePairSigns> pairs,
                                    std::span<const PresumedBreak> presumed, std::size_t i) {
    // decide_next() and push_one() for each line, the window full, every
    // line decided from what was presumed of it where it can be: what the
    // loop carries from one line to the next is kept in registers.
    const std::size_t end = facts.size() - 1;
    // These locals stand in for the members until the loop ends. pushed_ and decided_ both lag by
    // `done`, so their difference, which decide_asking() tests, stays right.
    std::size_t pushSlot = pushSlot_, decideSlot = decideSlot_, waiting = waiting_, done = 0;
    LineBreakDecision previous = previous_;
    bool previousBlank = previousBlank_;
    std::size_t kind = before_kind(previousBlank, previous);
    LayoutWord layout = layout_;
    for (; i < end; ++i) {
        const PresumedBreak& p = presumed_[decideSlot];
        if ((p.layout < kAnyLayout) & file_.margin_due()) file_.wrap_width();
        const LayoutWord now = file_.layout_as_measured();
        if (now != layout) [[unlikely]] {
            layout = now;
            layoutNow_.store(now, std::memory_order_relaxed);
        }
        LineBreakDecision d;
        const bool blank = facts_[decideSlot].blank;
        if (p.layout == now || p.layout == kAnyLayout) [[likely]] {
            // The decision is read before `kind` moves on: the same index picks both this line's
            // decision and the kind the next line will see.
            d = p.after[kind];
            kind = p.kindAfter[kind];
        } else {
            // decide_asking() reads these three members, so they are brought up to date first.
            decideSlot_ = decideSlot;
            previous_ = previous;
            previousBlank_ = previousBlank;
            // (The window is full: the line's next has come.)
            d = decide_asking();
            kind = before_kind(blank, d);
        }
        previous = d;
        previousBlank = blank;
        decideSlot = ahead(decideSlot, 1);
        ++done;
        decisions_[waiting] = d;
        if (++waiting == decisions_.size()) [[unlikely]] {
            // pass_on_decided() works out the run's first line number from decided_, so the counts
            // are settled before the call.
            decided_ += done;
            pushed_ += done;
            done = 0;
            waiting_ = waiting;
            pass_on_decided();
            waiting = 0;
        }
        // The next line comes in its place.
        const LineFacts& f = facts[i];
        // With 129 lines undecided in 130 slots, the one free slot is that of the line decided
        // before this one; writing here leaves the line just decided intact.
        facts_[pushSlot] = f;
        pairs_[pushSlot] = pairs[i];
        presumed_[pushSlot] = presumed[i];
        file_.add(f.step.known ? f.step : step_of(f, pushSlot));
        pushSlot = ahead(pushSlot, 1);
    }
    decided_ += done;
    pushed_ += done;
    pushSlot_ = pushSlot;
    decideSlot_ = decideSlot;
    waiting_ = waiting;
    previous_ = previous;
    previousBlank_ = previousBlank;
    layout_ = layout;
    return end;
}

LayoutStep ReflowEngine::step_of(const LineFacts& line, std::size_t slot) const {
    // Adding kWindow - 2 and kWindow - 1 steps back two slots and one: from slot 0 they give 128
    // and 129. For a file's first line those hold the blank facts set by the constructor.
    return FileLayout::step(facts_[ahead(slot, kWindow - 2)], facts_[ahead(slot, kWindow - 1)], line);
}

void ReflowEngine::pass_on_decided() {
    if (waiting_ == 0) return;
    sink_.decided(decided_ - waiting_, {decisions_.data(), waiting_});
    waiting_ = 0;
}

void ReflowEngine::finish() {
    inRun_ = !hasTexts_;
    while (decided_ < pushed_) decide_next();
    pass_on_decided();
    inRun_ = false;
}

void ReflowEngine::decide_next() {
    const std::size_t at = decideSlot_;
    const PresumedBreak& presumed = presumed_[at];
    // The rules look at the margin (wrap_width()) where they are asked.
    if ((presumed.layout < kAnyLayout) & file_.margin_due()) file_.wrap_width();
    const LayoutWord now = file_.layout_as_measured();
    if (now != layout_) {
        layout_ = now;
        // Stored only on a change. Relaxed order is enough: a thread that reads an older layout
        // merely presumes decisions that fail the comparison here, and the rules are asked
        // instead.
        layoutNow_.store(now, std::memory_order_relaxed);
    }
    LineBreakDecision d;
    if (presumed.layout == now || presumed.layout == kAnyLayout) {
        d = presumed.after[before_kind(previousBlank_, previous_)];
    } else {
        d = decide_asking();
    }
    pass_on(d);
}

LineBreakDecision ReflowEngine::decide_asking() {
    const std::size_t at = decideSlot_;
    const LineFacts& line = facts_[at];
    // Tested first, so a piece of a long line is joined even if it is blank or the last line
    // pushed.
    if (line.continued) return {LineBreak::JoinNoSpace, Rule::LongLine};
    // Only finish() gets here with no next line; the other callers decide with the window full.
    if (decided_ + 1 >= pushed_) return {LineBreak::Keep, Rule::EndOfFile};
    const LineFacts& next = facts_[ahead(at, 1)];
    if (line.blank || next.blank) return {LineBreak::Keep, Rule::BlankLine};
    const uint16_t width = file_.wrap_width();
    const BreakFacts c{previousBlank_, previous_, line, next, width, file_.justified(), file_.indent_paragraphs()};
    return decide_line_break(c, pairs_[at]);
}

void ReflowEngine::pass_on(LineBreakDecision d) {
    const uint64_t n = decided_;
    const std::size_t at = decideSlot_;
    previous_ = d;
    // (A kept shape may be gone once its line is decided.)
    previousBlank_ = facts_[at].blank;
    // Counted before the run is passed on, as pass_on_decided() expects; the sink's line() gets
    // the number saved in n.
    ++decided_;
    decideSlot_ = ahead(at, 1);
    if (inRun_) {
        decisions_[waiting_++] = d;
        if (waiting_ == decisions_.size()) pass_on_decided();
    } else {
        sink_.line(n, hasTexts_ ? std::string_view(texts_[at]) : std::string_view(), d);
    }
}

}  // namespace ptx::host::reflow
