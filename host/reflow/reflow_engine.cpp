#include "reflow/reflow_engine.h"

namespace ptx::host::reflow {

namespace {
const LineShape kBlank{};
}

ReflowEngine::ReflowEngine(LineSink& sink) : sink_(sink) {}

void ReflowEngine::push_line(std::string_view utf8, bool continued) {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    Slot& s = slots_[pushSlot_];
    s.text.assign(utf8);
    s.shape = measure_line(utf8);
    s.continued = continued;
    layout_.add(s.shape);
    ++pushed_;
    pushSlot_ = ahead(pushSlot_, 1);
}

void ReflowEngine::push_measured(const LineShape& shape, bool continued) {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    slots_[pushSlot_].shape = shape;
    push_shape(continued);
}

LineShape& ReflowEngine::next_shape() {
    if (pushed_ - decided_ == kLookahead + 1) decide_next();
    Slot& s = slots_[pushSlot_];
    s.shape = kBlank;
    return s.shape;
}

void ReflowEngine::push_shape(bool continued) {
    Slot& s = slots_[pushSlot_];
    s.text.clear();
    s.continued = continued;
    layout_.add(s.shape);
    ++pushed_;
    pushSlot_ = ahead(pushSlot_, 1);
}

void ReflowEngine::finish() {
    while (decided_ < pushed_) decide_next();
}

void ReflowEngine::decide_next() {
    const uint64_t n = decided_;
    Slot& s = slots_[decideSlot_];
    LineBreakDecision d;
    if (s.continued) {
        d = {LineBreak::JoinNoSpace, Rule::LongLine};
    } else if (n + 1 >= pushed_) {
        d = {LineBreak::Keep, Rule::EndOfFile};
    } else {
        const LineShape& next = slots_[ahead(decideSlot_, 1)].shape;
        if (s.shape.blank || next.blank) {
            d = {LineBreak::Keep, Rule::BlankLine};
        } else {
            const LineShape& before = n > 0 ? slots_[ahead(decideSlot_, kWindow - 1)].shape : kBlank;
            const LineShape& after = n + 2 < pushed_ ? slots_[ahead(decideSlot_, 2)].shape : kBlank;
            d = decide_line_break({before, previous_, s.shape, next, after, layout_.wrap_width(),
                                    layout_.justified(), layout_.indent_paragraphs()});
        }
    }
    previous_ = d;
    ++decided_;
    decideSlot_ = ahead(decideSlot_, 1);
    sink_.line(n, s.text, d);
}

}  // namespace ptx::host::reflow
