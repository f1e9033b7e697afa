/*
 * Passes batches of lines through measuring, pushing and writing while the caller fills the next
 * batch. Measuring threads share a batch in parts, while one thread pushes and another writes,
 * both strictly by sequence number. A batch is written once its lines are decided, which can need
 * lines from later batches, and its entry is then reused. Entry states and counters are guarded by
 * one mutex, and the stage functions run outside it. With no measurers, the stages run on the
 * caller's thread instead.
 */
#include "reflow/batch_pipeline.h"

#include <algorithm>

#include <pthread.h>

#include <csignal>

namespace ptx::host::reflow {

namespace {

// The stages' threads leave signals to the caller's thread, where the
// import's handlers expect them.
void hold_signals() {
    sigset_t all;
    sigfillset(&all);
    // The mask belongs to the calling thread, so each loop calls this itself before it first
    // waits.
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace

unsigned BatchPipeline::default_measurers() {
    // Measuring a line (its shape, its signs with the next, the decisions
    // presumed at its end) takes six to seven times what each later stage
    // takes of it: seven measurers keep up with them. The import's other
    // threads (the filter's, the reads, the pairing, the cut, the engine,
    // the writing and the writer's own calls) take about eight processors.
    const unsigned processors = std::thread::hardware_concurrency();
    if (processors >= 11) return std::min(7u, processors - 8);
    // With 12 processors the line above gives 4, and from 15 on it stays at 7. An unknown count is
    // reported as 0 and gives no measurers, which makes submit run the stages itself.
    return processors >= 8 ? 3 : processors >= 6 ? 2 : processors >= 2 ? 1 : 0;
}

BatchPipeline::BatchPipeline(Stage measure, Stage push, Stage write, unsigned measurers)
    : measure_(std::move(measure)), push_(std::move(push)), write_(std::move(write)), measurers_(measurers) {
    // Entries are held by pointer, so the addresses kept in filling_ and decide_ stay valid when
    // take_free adds one.
    for (std::size_t i = 0; i < kBatches; ++i) entries_.push_back(std::make_unique<Entry>());
    filling_ = entries_[0].get();
    filling_->state = State::Filling;
    filling_->seq = nextSeq_++;
    decide_.entry = filling_;
}

// Abandons batches still queued: each loop returns at its next wait, after any stage call in
// progress. The flag is set under the mutex so that a thread between its check and its sleep
// cannot miss the wake-up.
BatchPipeline::~BatchPipeline() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_all();
    for (auto& t : threads_) t.join();
}

void BatchPipeline::start() {
    threads_.emplace_back([this] { push_loop(); });
    threads_.emplace_back([this] { write_loop(); });
    for (unsigned i = 0; i < measurers_; ++i) threads_.emplace_back([this] { measure_loop(); });
}

BatchPipeline::Entry* BatchPipeline::find(uint64_t seq) {
    for (auto& e : entries_) {
        // A free entry keeps its old sequence number, so the state has to be checked as well.
        if (e->state != State::Free && e->seq == seq) return e.get();
    }
    return nullptr;
}

// True also when no entry is free but all are filling or pushed and undecided. Nothing would then
// be freed until more lines arrive, so waiting would never end; take_free adds an entry instead.
bool BatchPipeline::can_take() const {
    bool waiting = true;
    for (const auto& e : entries_) {
        if (e->state == State::Free) return true;
        waiting &= e->state == State::Filling || (e->state == State::Pushed && !e->decided);
    }
    return waiting;
}

// Once threads run, the mutex must be held here, since they search entries_. Sequence numbers are
// handed out without gaps, which the push and write order relies on.
void BatchPipeline::take_free() {
    // The batch freed longest ago: the other stages' caches have let go of
    // its lines, which the cut would otherwise have to take back from them.
    Entry* free = nullptr;
    for (auto& e : entries_) {
        if (e->state == State::Free && (free == nullptr || e->freed < free->freed)) free = e.get();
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

// Every submitted batch has been pushed and no decided one awaits writing. Pushed batches still
// undecided may remain.
bool BatchPipeline::idle() const {
    if (nextPush_ != filling_->seq) return false;
    for (const auto& e : entries_) {
        if (e->state == State::Writing || (e->state == State::Pushed && e->decided)) return false;
    }
    return true;
}

void BatchPipeline::submit() {
    LineBatch& b = filling_->batch;
    // The arrays get their full size before any measurer sees the batch, so parts measured at the
    // same time need not resize them.
    b.shapes.resize(b.lines.size());
    b.facts.resize(b.lines.size());
    b.presumed.resize(b.lines.size());
    b.pairs.resize(b.lines.size());
    b.trims.resize(b.lines.size());
    b.decisions.resize(b.lines.size());
    if (measurers_ == 0) {
        measure_(b, b.pushed, b.lines.size());
        filling_->state = State::Pushing;
        push_(b, b.pushed, b.lines.size());
        b.pushed = b.lines.size();
        filling_->state = State::Pushed;
        ++nextPush_;
        write_decided();
        take_free();
        return;
    }
    if (threads_.empty()) start();
    std::unique_lock lock(mutex_);
    held_ = false;
    filling_->state = State::Submitted;
    // Rounds up: lines for two and a half parts make three. The minimum of one lets a batch with
    // nothing left to measure still reach Measured and keep its place in the order.
    filling_->parts = std::max<std::size_t>(1, (b.lines.size() - b.pushed + kPartLines - 1) / kPartLines);
    filling_->partsTaken = 0;
    filling_->partsMeasured = 0;
    if (filling_->parts > 1) {
        measurable_.notify_all();
    } else {
        measurable_.notify_one();
    }
    // Clearing held_ may have made a decided batch writable, so the writer has to look again.
    writable_.notify_one();
    callerWait_.wait(lock, [&] { return failure_ || can_take(); });
    if (failure_) std::rethrow_exception(failure_);
    take_free();
}

// Brings the lines so far in the filling batch through the stages on the caller's thread, without
// submitting it. Waiting for idle first keeps the push and write order. The batch stays open, and
// its pushed count makes a later submit start after these lines.
void BatchPipeline::catch_up() {
    {
        std::unique_lock lock(mutex_);
        callerWait_.wait(lock, [&] { return failure_ || idle(); });
        if (failure_) std::rethrow_exception(failure_);
        // Keeps the writing thread off until the next submit, as write_decided below writes from
        // this thread.
        held_ = true;
    }
    LineBatch& b = filling_->batch;
    b.shapes.resize(b.lines.size());
    b.facts.resize(b.lines.size());
    b.presumed.resize(b.lines.size());
    b.pairs.resize(b.lines.size());
    b.trims.resize(b.lines.size());
    b.decisions.resize(b.lines.size());
    measure_(b, b.pushed, b.lines.size());
    push_(b, b.pushed, b.lines.size());
    b.pushed = b.lines.size();
    write_decided();
}

void BatchPipeline::write_decided() {
    for (;;) {
        Entry* e;
        {
            std::lock_guard lock(mutex_);
            e = find(nextWrite_);
        }
        if (e == nullptr) return;
        LineBatch& b = e->batch;
        // The lines decided: all of a batch before the one being decided.
        const std::size_t upTo = e == decide_.entry ? decide_.index : e->seq < decide_.entry->seq ? b.lines.size() : 0;
        if (upTo > b.written) write_(b, b.written, upTo);
        b.written = upTo;
        // A batch still filling is kept even when all its lines are written, as more may be added.
        if (upTo < b.lines.size() || e->state == State::Filling) return;
        std::lock_guard lock(mutex_);
        e->state = State::Free;
        e->freed = ++frees_;
        ++nextWrite_;

    }
}

void BatchPipeline::decided_last(Entry* e) {
    // Its lines are all decided, unless it takes more (it is being filled:
    // then the file has ended, or more lines follow in it).
    std::lock_guard lock(mutex_);
    if (e->state == State::Filling) return;
    e->decided = true;
    // Deciding continues at the start of the batch next in sequence.
    decide_.entry = find(e->seq + 1);
    decide_.index = 0;
    writable_.notify_one();
}

void BatchPipeline::wake_all() {
    measurable_.notify_all();
    pushable_.notify_all();
    writable_.notify_all();
    callerWait_.notify_all();
}

// Must be called from a catch block. The first exception is kept; the loops stop, and submit or
// catch_up rethrows it to the caller.
void BatchPipeline::fail() {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    wake_all();
}

void BatchPipeline::measure_loop() {
    hold_signals();
    try {
        for (;;) {
            Entry* e = nullptr;
            std::size_t from = 0, to = 0;
            {
                std::unique_lock lock(mutex_);
                measurable_.wait(lock, [&] {
                    if (stop_ || failure_) return true;
                    e = nullptr;
                    for (auto& x : entries_) {
                        // The oldest batch goes first, because pushing waits for it before any
                        // later one.
                        if (x->state == State::Submitted && (e == nullptr || x->seq < e->seq)) e = x.get();
                    }
                    return e != nullptr;
                });
                if (stop_ || failure_) return;
                const LineBatch& b = e->batch;
                from = b.pushed + e->partsTaken * kPartLines;
                // The last part runs to the end of the batch, however short. Taking it moves the
                // batch to Measuring, so no other thread picks it up.
                to = ++e->partsTaken == e->parts ? b.lines.size() : from + kPartLines;
                if (e->partsTaken == e->parts) e->state = State::Measuring;
            }
            measure_(e->batch, from, to);
            bool measured;
            {
                std::lock_guard lock(mutex_);
                // Parts can finish in any order; whichever thread completes the last one releases
                // the batch to the push stage.
                measured = ++e->partsMeasured == e->parts;
                if (measured) e->state = State::Measured;
            }
            if (measured) pushable_.notify_one();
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
                pushable_.wait(lock, [&] {
                    if (stop_ || failure_) return true;
                    e = find(nextPush_);
                    return e != nullptr && e->state == State::Measured;
                });
                if (stop_ || failure_) return;
                e->state = State::Pushing;
            }
            // Starts at the pushed count, since catch_up may already have pushed the first lines.
            push_(e->batch, e->batch.pushed, e->batch.lines.size());
            e->batch.pushed = e->batch.lines.size();
            {
                std::lock_guard lock(mutex_);
                e->state = State::Pushed;
                ++nextPush_;
            }
            callerWait_.notify_one();
        }
    } catch (...) {
        fail();
    }
}

void BatchPipeline::write_loop() {
    hold_signals();
    try {
        for (;;) {
            Entry* e = nullptr;
            {
                std::unique_lock lock(mutex_);
                writable_.wait(lock, [&] {
                    if (stop_ || failure_) return true;
                    // While held_ is set, decided batches are left for write_decided on the
                    // caller's thread.
                    e = held_ ? nullptr : find(nextWrite_);
                    return e != nullptr && e->state == State::Pushed && e->decided;
                });
                if (stop_ || failure_) return;
                e->state = State::Writing;
            }
            write_(e->batch, e->batch.written, e->batch.lines.size());
            e->batch.written = e->batch.lines.size();
            {
                std::lock_guard lock(mutex_);
                e->state = State::Free;
                e->freed = ++frees_;
                ++nextWrite_;
            }
            callerWait_.notify_one();
        }
    } catch (...) {
        fail();
    }
}

}  // namespace ptx::host::reflow
