#include "reflow/reflow_engine.h"

namespace ptx::host::reflow {

namespace {
const LineShape kBlank{};
}

ReflowEngine::ReflowEngine(LineSink& sink) : sink_(sink) {}

void ReflowEngine::push_line(std::string_view utf8, bool continued) {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    hasTexts_ = true;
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

void ReflowEngine::pair_with_last(const LineShape& shape) {
    // (The line before is in the window still: a line is decided once the
    // next has come.)
    if (pushed_ > 0 && !lastPaired_) pairs_[ahead(pushSlot_, kWindow - 1)] = line_pair_signs(*last_, shape);
}

void ReflowEngine::push_at(const LineShape& shape, const LineFacts& facts, const LinePairSigns* withNext) {
    pair_with_last(shape);
    if (hasTexts_) texts_[pushSlot_].clear();
    facts_[pushSlot_] = facts;
    if (withNext != nullptr) pairs_[pushSlot_] = *withNext;
    last_ = &shape;
    lastPaired_ = withNext != nullptr;
    layout_.add(facts);
    ++pushed_;
    pushSlot_ = ahead(pushSlot_, 1);
}

void ReflowEngine::push_lines(std::span<const LineFacts> facts, std::span<const LinePairSigns> pairs,
                              const LineShape& first, const LineShape& last) {
    const std::size_t n = facts.size();
    if (n == 0) return;
    // A line decided with its text goes to the sink alone, with the text.
    inRun_ = !hasTexts_;
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    pair_with_last(first);
    for (std::size_t i = 0;; ++i) {
        if (hasTexts_) texts_[pushSlot_].clear();
        facts_[pushSlot_] = facts[i];
        layout_.add(facts[i]);
        ++pushed_;
        if (i + 1 == n) break;
        pairs_[pushSlot_] = pairs[i];
        pushSlot_ = ahead(pushSlot_, 1);
        if (pushed_ - decided_ == kLookahead + 1) decide_next();
    }
    pushSlot_ = ahead(pushSlot_, 1);
    last_ = &last;
    lastPaired_ = false;
    pass_on_decided();
    inRun_ = false;
}

void ReflowEngine::pass_on_decided() {
    if (waiting_ == 0) return;
    sink_.decided(decided_ - waiting_, {decisions_.data(), waiting_});
    waiting_ = 0;
}

void ReflowEngine::finish() {
    while (decided_ < pushed_) decide_next();
}

void ReflowEngine::decide_next() {
    const uint64_t n = decided_;
    const std::size_t at = decideSlot_;
    const LineFacts& line = facts_[at];
    LineBreakDecision d;
    if (line.continued) {
        d = {LineBreak::JoinNoSpace, Rule::LongLine};
    } else if (n + 1 >= pushed_) {
        d = {LineBreak::Keep, Rule::EndOfFile};
    } else {
        const LineFacts& next = facts_[ahead(at, 1)];
        if (line.blank || next.blank) {
            d = {LineBreak::Keep, Rule::BlankLine};
        } else {
            const uint16_t width = layout_.wrap_width();
            const BreakFacts c{previousBlank_, previous_, line, next, width, layout_.justified(),
                               layout_.indent_paragraphs()};
            d = decide_line_break(c, pairs_[at]);
        }
    }
    previous_ = d;
    previousBlank_ = line.blank;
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
