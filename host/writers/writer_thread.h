// A writer's strings and changes of layout made on a thread of its own.
// The caller puts each string's text (and the file's bytes behind it) into
// a chunk, where the writer reads it, and the chunk goes over once full;
// the thread makes the calls, in order, while the caller fills the next
// chunk. A few chunks go round between the two: memory stays a few chunks
// whatever the file. The caller makes the writer's other calls itself,
// after drain().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "writers/token_writer.h"

namespace ptx::host {

class WriterThread {
public:
    // capacity: the bytes of text a chunk holds, and as many of the file's
    // bytes behind them. No thread starts, and no chunk is made, before
    // start(); until then the caller makes the writer's calls itself.
    WriterThread(TokenWriter& writer, std::size_t capacity);
    ~WriterThread();  // what was handed over and is not written yet is dropped
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    // From here on the strings and changes of layout are the thread's.
    void start();
    bool started() const { return thread_.joinable(); }

    // Where a string of n bytes (at most the capacity) goes in the chunk
    // being filled: its text, and the file's bytes behind it. A chunk
    // without that room left is handed over first.
    struct Room {
        uint8_t* text;
        uint8_t* original;
    };
    Room room(std::size_t n) {
        if (capacity_ - filling_->size < n) next_chunk();
        return {filling_->text.get() + filling_->size, filling_->original.get() + filling_->size};
    }
    // The writer gets the string just put in the room as its n bytes of
    // text, with the first `known` of the file's bytes behind them: the
    // text's own where same.
    void string(std::size_t n, std::size_t known, bool same) {
        filling_->calls.push_back({filling_->size, n, known, same, false, ParagraphLayout::Flowing});
        filling_->size += n;
    }
    // The writer's paragraph_layout, between the strings before and after.
    void paragraph_layout(ParagraphLayout layout) { filling_->calls.push_back({0, 0, 0, false, true, layout}); }
    // The chunk being filled goes to the thread, if it holds any call.
    // Rethrows what the writer threw.
    void hand_over() {
        if (!filling_->calls.empty()) next_chunk();
    }
    // Hands the chunk being filled over and returns once the writer has had
    // every call; rethrows what it threw. The writer is then the caller's
    // until the next call here.
    void drain();

private:
    struct Call {
        std::size_t at, size, known;
        bool same;
        bool layout;  // a paragraph_layout, not a string
        ParagraphLayout to;
    };
    struct Chunk {
        std::unique_ptr<uint8_t[]> text, original;
        std::size_t size = 0;  // of the text its calls hold
        std::vector<Call> calls;
    };
    // Chunks in the ring, and how many may wait for the thread before it is
    // woken (a wake-up costs more than a chunk's calls take to hand over).
    static constexpr uint32_t kChunks = 4;
    static constexpr uint32_t kWakeBacklog = 2;

    Chunk make_chunk() const;
    void next_chunk();
    void run();
    void write(Chunk& chunk);
    void wake_thread();
    void rethrow_failure();

    TokenWriter& writer_;
    const std::size_t capacity_;
    std::vector<Chunk> chunks_;  // the ring, from start()
    Chunk* filling_ = nullptr;
    uint32_t handedHere_ = 0;  // the caller's copy of handed_

    // Chunks handed over, and written, ever (each moved on by one side and
    // read by the other: on cache lines apart).
    alignas(64) std::atomic<uint32_t> handed_{0};
    alignas(64) std::atomic<uint32_t> done_{0};
    std::atomic<bool> threadAsleep_{false};
    std::atomic<bool> callerAsleep_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_;  // set before failed_
    std::mutex mutex_;
    std::condition_variable threadWait_, callerWait_;
    std::thread thread_;
};

}  // namespace ptx::host
