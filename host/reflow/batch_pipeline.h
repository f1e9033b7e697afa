// The reflow's lines in batches through three stages: the cut fills a batch
// (the caller's thread), measurers take each line's shape (any batch, on
// threads of their own), and one thread hands the batches to the engine in
// order, which decides and writes them. The stages of a large file so run
// side by side; a file of one batch never starts a thread. Every step of
// the engine comes in the same order as on one thread, so the document is
// the same.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "reflow/line_batch.h"

namespace ptx::host::reflow {

class BatchPipeline {
public:
    // A stage's work on a batch, from its line `from` to its end: measure
    // fills shapes (only from the batch it is given), push hands the lines
    // to the engine in order.
    using Stage = std::function<void(LineBatch& batch, std::size_t from)>;
    // A batch goes on once it holds this many lines or this many bytes.
    static constexpr std::size_t kLines = 2048;
    static constexpr std::size_t kBytes = 256 * 1024;

    // measurers: threads that measure; none runs every stage on the
    // caller's thread.
    BatchPipeline(Stage measure, Stage push, unsigned measurers);
    ~BatchPipeline();
    BatchPipeline(const BatchPipeline&) = delete;
    BatchPipeline& operator=(const BatchPipeline&) = delete;

    // The measurers a machine gets: none where it has one processor.
    static unsigned default_measurers();

    // The batch the cut fills.
    LineBatch& filling() { return filling_->batch; }
    // Whether the batch being filled should go on after its last line.
    bool full() const {
        const LineBatch& b = filling_->batch;
        return b.lines.size() >= kLines || b.bytes() >= kBytes;
    }
    // The batch being filled goes on to be measured and pushed; the cut
    // fills another.
    void submit();
    // Every line cut so far is measured and pushed, the last ones on the
    // caller's thread, and no thread works until the next submit: the
    // engine and the writer are the caller's. Rethrows what a stage threw.
    void catch_up();
    // The next line to be decided (the engine decides each line once, in
    // order): its batch and its place there. A batch whose lines are all
    // decided is free again.
    std::pair<const LineBatch*, std::size_t> next_decided();

private:
    enum class State : uint8_t { Free, Filling, Submitted, Measuring, Measured, Pushing, Pushed };
    // (The stages work on different batches at once: each on cache lines
    // of its own.)
    struct alignas(128) Entry {
        LineBatch batch;
        uint64_t seq = 0;
        State state = State::Free;
        bool decided = false;  // every line of it decided
    };
    void start();
    void measure_loop();
    void push_loop();
    Entry* find(uint64_t seq);  // with the lock held
    // With the lock held: whether a batch is free, or else every batch but
    // the one filled waits for lines after it to be decided.
    bool can_take() const;
    void take_free();  // with the lock held: a free batch (or a new one) becomes the one filled
    void fail();

    Stage measure_, push_;
    unsigned measurers_;
    std::vector<std::unique_ptr<Entry>> entries_;
    Entry* filling_ = nullptr;
    uint64_t nextSeq_ = 0;
    uint64_t nextPush_ = 0;
    // The next line to decide, moved on by the thread that pushes while the
    // cut reads filling_: on cache lines of its own.
    struct alignas(128) Decide {
        Entry* entry = nullptr;
        std::size_t index = 0;
    };
    Decide decide_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

}  // namespace ptx::host::reflow
