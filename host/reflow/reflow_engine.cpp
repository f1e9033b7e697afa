#include "reflow/reflow_engine.h"

namespace ptx::host::reflow {

namespace {
const LineShape kBlank{};
}

ReflowEngine::ReflowEngine(LineSink& sink) : sink_(sink) {}

void ReflowEngine::push_line(std::string_view utf8, bool continued) {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    Slot& s = slot(pushed_);
    s.text.assign(utf8);
    s.shape = measure_line(utf8);
    s.continued = continued;
    layout_.add(s.shape);
    ++pushed_;
}

void ReflowEngine::push_measured(const LineShape& shape, bool continued) {
    next_shape() = shape;
    push_shape(continued);
}

LineShape& ReflowEngine::next_shape() {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    Slot& s = slot(pushed_);
    s.shape = kBlank;
    return s.shape;
}

void ReflowEngine::push_shape(bool continued) {
    Slot& s = slot(pushed_);
    s.text.clear();
    s.continued = continued;
    layout_.add(s.shape);
    ++pushed_;
}

void ReflowEngine::finish() {
    while (decided_ < pushed_) decide_next();
}

void ReflowEngine::decide_next() {
    const uint64_t n = decided_;
    Slot& s = slot(n);
    LineBreakDecision d;
    if (s.continued) {
        d = {LineBreak::JoinNoSpace, Rule::LongLine};
    } else if (n + 1 >= pushed_) {
        d = {LineBreak::Keep, Rule::EndOfFile};
    } else {
        const LineShape& next = slot(n + 1).shape;
        if (s.shape.blank || next.blank) {
            d = {LineBreak::Keep, Rule::BlankLine};
        } else {
            const LineShape& before = n > 0 ? slot(n - 1).shape : kBlank;
            const LineShape& after = n + 2 < pushed_ ? slot(n + 2).shape : kBlank;
            d = decide_line_break({before, previous_, s.shape, next, after, layout_.wrap_width(),
                                    layout_.justified(), layout_.indent_paragraphs()});
        }
    }
    previous_ = d;
    ++decided_;
    sink_.line(n, s.text, d);
}

}  // namespace ptx::host::reflow
