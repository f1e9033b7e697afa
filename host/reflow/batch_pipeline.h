// The reflow's lines in batches through four stages: the cut fills a batch
// (the caller's thread), measurers take each line's shape (a batch in parts,
// several measured at once, on threads of their own), one thread hands the
// batches to the engine in
// order, which decides their lines, and one more writes the lines decided,
// a batch at a time, in order. The stages of a large file so run side by
// side; a file of one batch never starts a thread. The engine and the writer
// get every call in the same order as on one thread, so the document is
// the same.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "reflow/line_batch.h"

namespace ptx::host::reflow {

class BatchPipeline {
public:
    // A stage's work on a batch, from its line `from` to line `to`: measure
    // fills shapes, pairs and trims (only of the batch it is given; of a part
    // after the first, from > batch.pushed, also the pair of line from - 1
    // with line from), push hands the lines to the engine in order (every
    // line measured since it last did), write writes them with their decisions.
    using Stage = std::function<void(LineBatch& batch, std::size_t from, std::size_t to)>;
    // A batch goes on once it holds this many lines or this many bytes.
    static constexpr std::size_t kLines = 2048;
    static constexpr std::size_t kBytes = 256 * 1024;
    // The measurers share out a batch in parts of this many lines, so that
    // a batch is measured soon after it is submitted, and more measurers
    // need no more batches.
    static constexpr std::size_t kPartLines = 512;
    // The batches: one being filled, two being measured, two the engine's
    // window reaches into (of ordinary lines), one being written, and some
    // that rest between uses.
    static constexpr std::size_t kBatches = 8;

    // measurers: threads that measure; none runs every stage on the
    // caller's thread.
    BatchPipeline(Stage measure, Stage push, Stage write, unsigned measurers);
    ~BatchPipeline();
    BatchPipeline(const BatchPipeline&) = delete;
    BatchPipeline& operator=(const BatchPipeline&) = delete;

    // The measurers a machine gets: none where it has one processor.
    static unsigned default_measurers();

    // The batch the cut fills.
    LineBatch& filling() { return filling_->batch; }
    // The batch being filled goes on to be measured, pushed and written;
    // the cut fills another.
    void submit();
    // Every line cut so far is measured and pushed, and every line decided
    // written, the last ones on the caller's thread; no thread works until
    // the next submit, so the engine and the writer are the caller's.
    // Rethrows what a stage threw.
    void catch_up();
    // After the engine decided more lines on the caller's thread (after
    // catch_up): they are written, on the caller's thread.
    void write_decided();
    // The engine decided the next line (it decides each line once, in
    // order).
    void decided(LineBreakDecision d) {
        Entry* e = decide_.entry;
        e->batch.decisions[decide_.index++] = d;
        if (decide_.index >= e->batch.lines.size()) decided_last(e);
    }
    // The same for a run of lines, in order.
    void decided(std::span<const LineBreakDecision> run) {
        while (!run.empty()) {
            Entry* e = decide_.entry;
            const std::size_t n = std::min(run.size(), e->batch.lines.size() - decide_.index);
            std::copy_n(run.data(), n, e->batch.decisions.data() + decide_.index);
            decide_.index += n;
            run = run.subspan(n);
            if (decide_.index < e->batch.lines.size()) return;
            decided_last(e);
            if (decide_.entry == e) return;  // (the batch being filled)
        }
    }

private:
    // (Submitted: parts of it wait for a measurer; Measuring: every part is
    // taken, some not measured yet.)
    enum class State : uint8_t { Free, Filling, Submitted, Measuring, Measured, Pushing, Pushed, Writing };
    // (The stages work on different batches at once: each on cache lines
    // of its own.)
    struct alignas(128) Entry {
        // The engine reads the shapes where they are (ReflowEngine::push_kept):
        // they never move.
        Entry() {
            batch.shapes.reserve(kLines);
            batch.facts.reserve(kLines);
            batch.presumed.reserve(kLines);
            batch.pairs.reserve(kLines);
            batch.trims.reserve(kLines);
            batch.decisions.reserve(kLines);
        }
        LineBatch batch;
        uint64_t seq = 0;
        State state = State::Free;
        bool decided = false;  // every line of it decided, and it takes no more
        uint64_t freed = 0;    // when it was last freed (frees_)
        // Its parts to measure, those a measurer took and those measured.
        std::size_t parts = 0, partsTaken = 0, partsMeasured = 0;
    };
    // decided() of the last line the batch holds.
    void decided_last(Entry* e);
    void start();
    void measure_loop();
    void push_loop();
    void write_loop();
    // With the lock held:
    Entry* find(uint64_t seq);
    // Whether a batch is free, or else every batch but the one filled waits
    // for lines after it to be decided.
    bool can_take() const;
    void take_free();  // a free batch (or a new one) becomes the one filled
    bool idle() const;  // no stage has work, or does any
    void wake_all();
    void fail();

    Stage measure_, push_, write_;
    unsigned measurers_;
    std::vector<std::unique_ptr<Entry>> entries_;
    Entry* filling_ = nullptr;
    uint64_t nextSeq_ = 0;
    uint64_t nextPush_ = 0;
    uint64_t nextWrite_ = 0;
    uint64_t frees_ = 0;
    // The next line to decide, moved on by the thread that pushes while the
    // cut reads filling_: on cache lines of its own.
    struct alignas(128) Decide {
        Entry* entry = nullptr;
        std::size_t index = 0;
    };
    Decide decide_;

    std::mutex mutex_;
    // Each stage waits on its own, so that a change wakes only the stage
    // it is for.
    std::condition_variable measurable_, pushable_, writable_, callerWait_;
    bool stop_ = false;
    bool held_ = false;  // the caller has the engine and the writer (catch_up)
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

}  // namespace ptx::host::reflow
