#include "reflow/reflow_engine.h"

namespace ptx::host::reflow {

namespace {
const LineShape kBlank{};
}

ReflowEngine::ReflowEngine(LineSink& sink) : sink_(sink) {}

void ReflowEngine::push_line(std::string_view utf8, bool continued) {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    hasTexts_ = true;
    texts_[pushSlot_].assign(utf8);
    LineShape& shape = shapes_[pushSlot_];
    shape = measure_line(utf8);
    lines_[pushSlot_] = &shape;
    pairs_[pushSlot_] = nullptr;
    continued_[pushSlot_] = continued;
    layout_.add(shape);
    ++pushed_;
    pushSlot_ = ahead(pushSlot_, 1);
}

void ReflowEngine::push_measured(const LineShape& shape, bool continued) {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    shapes_[pushSlot_] = shape;
    push_shape(continued);
}

void ReflowEngine::push_kept(const LineShape& shape, bool continued, const LinePairSigns* withNext) {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    push_at(shape, continued, withNext);
}

LineShape& ReflowEngine::next_shape() {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    LineShape& shape = shapes_[pushSlot_];
    shape = kBlank;
    return shape;
}

void ReflowEngine::push_shape(bool continued) { push_at(shapes_[pushSlot_], continued, nullptr); }

void ReflowEngine::push_at(const LineShape& shape, bool continued, const LinePairSigns* withNext) {
    if (hasTexts_) texts_[pushSlot_].clear();
    lines_[pushSlot_] = &shape;
    pairs_[pushSlot_] = withNext;
    continued_[pushSlot_] = continued;
    layout_.add(shape);
    ++pushed_;
    pushSlot_ = ahead(pushSlot_, 1);
}

void ReflowEngine::finish() {
    while (decided_ < pushed_) decide_next();
}

void ReflowEngine::decide_next() {
    const uint64_t n = decided_;
    const std::size_t at = decideSlot_;
    const LineShape& line = *lines_[at];
    LineBreakDecision d;
    if (continued_[at]) {
        d = {LineBreak::JoinNoSpace, Rule::LongLine};
    } else if (n + 1 >= pushed_) {
        d = {LineBreak::Keep, Rule::EndOfFile};
    } else {
        const LineShape& next = *lines_[ahead(at, 1)];
        if (line.blank || next.blank) {
            d = {LineBreak::Keep, Rule::BlankLine};
        } else {
            const BreakContext c{previousBlank_, previous_, line, next, layout_.wrap_width(), layout_.justified(),
                                 layout_.indent_paragraphs()};
            const LinePairSigns* signs = pairs_[at];
            d = signs != nullptr ? decide_line_break(c, *signs) : decide_line_break(c);
        }
    }
    previous_ = d;
    // (A kept shape may be gone once its line is decided.)
    previousBlank_ = line.blank;
    ++decided_;
    decideSlot_ = ahead(at, 1);
    sink_.line(n, hasTexts_ ? std::string_view(texts_[at]) : std::string_view(), d);
}

}  // namespace ptx::host::reflow
