#include "reflow/batch_pipeline.h"

#include <pthread.h>

#include <csignal>

namespace ptx::host::reflow {

namespace {

// The stages' threads leave signals to the caller's thread, where the
// import's handlers expect them.
void hold_signals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace

unsigned BatchPipeline::default_measurers() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors >= 4 ? 2 : processors >= 2 ? 1 : 0;
}

BatchPipeline::BatchPipeline(Stage measure, Stage push, unsigned measurers)
    : measure_(std::move(measure)), push_(std::move(push)), measurers_(measurers) {
    // Two batches the engine's window reaches into (of ordinary lines), one
    // being filled and one for each measurer.
    const std::size_t count = measurers_ + 3;
    for (std::size_t i = 0; i < count; ++i) entries_.push_back(std::make_unique<Entry>());
    filling_ = entries_[0].get();
    filling_->state = State::Filling;
    filling_->seq = nextSeq_++;
    decide_.entry = filling_;
}

BatchPipeline::~BatchPipeline() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_) t.join();
}

void BatchPipeline::start() {
    threads_.emplace_back([this] { push_loop(); });
    for (unsigned i = 0; i < measurers_; ++i) threads_.emplace_back([this] { measure_loop(); });
}

BatchPipeline::Entry* BatchPipeline::find(uint64_t seq) {
    for (auto& e : entries_) {
        if (e->state != State::Free && e->seq == seq) return e.get();
    }
    return nullptr;
}

bool BatchPipeline::can_take() const {
    bool waiting = true;
    for (const auto& e : entries_) {
        if (e->state == State::Free) return true;
        waiting &= e->state == State::Filling || e->state == State::Pushed;
    }
    return waiting;
}

void BatchPipeline::take_free() {
    Entry* free = nullptr;
    for (auto& e : entries_) {
        if (e->state == State::Free) {
            free = e.get();
            break;
        }
    }
    if (free == nullptr) {
        // The engine's window reaches back over every batch there is (their
        // lines are long and few): one more, to be reused as well.
        entries_.push_back(std::make_unique<Entry>());
        free = entries_.back().get();
    }
    free->batch.clear();
    free->state = State::Filling;
    free->decided = false;
    free->seq = nextSeq_++;
    filling_ = free;
}

void BatchPipeline::submit() {
    LineBatch& b = filling_->batch;
    b.shapes.resize(b.lines.size());
    if (measurers_ == 0) {
        measure_(b, b.pushed);
        filling_->state = State::Pushing;
        push_(b, b.pushed);
        b.pushed = b.lines.size();
        filling_->state = filling_->decided ? State::Free : State::Pushed;
        ++nextPush_;
        take_free();
        return;
    }
    if (threads_.empty()) start();
    std::unique_lock lock(mutex_);
    filling_->state = State::Submitted;
    changed_.notify_all();
    changed_.wait(lock, [&] { return failure_ || can_take(); });
    if (failure_) std::rethrow_exception(failure_);
    take_free();
}

void BatchPipeline::catch_up() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failure_ || nextPush_ == filling_->seq; });
        if (failure_) std::rethrow_exception(failure_);
    }
    LineBatch& b = filling_->batch;
    if (b.pushed == b.lines.size()) return;
    b.shapes.resize(b.lines.size());
    measure_(b, b.pushed);
    push_(b, b.pushed);
    b.pushed = b.lines.size();
}

std::pair<const LineBatch*, std::size_t> BatchPipeline::next_decided() {
    while (decide_.index == decide_.entry->batch.lines.size()) {
        // Its lines are all decided: it was pushed, and the next line is in
        // the batch after it.
        std::lock_guard lock(mutex_);
        Entry* done = decide_.entry;
        decide_.entry = find(done->seq + 1);
        done->decided = true;
        if (done->state == State::Pushed) {
            done->state = State::Free;
            changed_.notify_all();
        }
        decide_.index = 0;
    }
    return {&decide_.entry->batch, decide_.index++};
}

void BatchPipeline::fail() {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    changed_.notify_all();
}

void BatchPipeline::measure_loop() {
    hold_signals();
    try {
        for (;;) {
            Entry* e = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    if (stop_ || failure_) return true;
                    e = nullptr;
                    for (auto& x : entries_) {
                        if (x->state == State::Submitted && (e == nullptr || x->seq < e->seq)) e = x.get();
                    }
                    return e != nullptr;
                });
                if (stop_ || failure_) return;
                e->state = State::Measuring;
            }
            measure_(e->batch, e->batch.pushed);
            {
                std::lock_guard lock(mutex_);
                e->state = State::Measured;
            }
            changed_.notify_all();
        }
    } catch (...) {
        fail();
    }
}

void BatchPipeline::push_loop() {
    hold_signals();
    try {
        for (;;) {
            Entry* e = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    if (stop_ || failure_) return true;
                    e = find(nextPush_);
                    return e != nullptr && e->state == State::Measured;
                });
                if (stop_ || failure_) return;
                e->state = State::Pushing;
            }
            push_(e->batch, e->batch.pushed);
            e->batch.pushed = e->batch.lines.size();
            {
                std::lock_guard lock(mutex_);
                e->state = e->decided ? State::Free : State::Pushed;
                ++nextPush_;
            }
            changed_.notify_all();
        }
    } catch (...) {
        fail();
    }
}

}  // namespace ptx::host::reflow
