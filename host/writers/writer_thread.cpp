#include "writers/writer_thread.h"

#include <pthread.h>

#include <csignal>

#include "plaintx.h"

namespace ptx::host {

WriterThread::WriterThread(TokenWriter& writer, std::size_t capacity) : writer_(writer), capacity_(capacity) {}

WriterThread::~WriterThread() {
    if (!started()) return;
    stop_.store(true);
    wake_thread();
    thread_.join();
}

WriterThread::Chunk WriterThread::make_chunk() const {
    Chunk c;
    c.text = std::make_unique_for_overwrite<uint8_t[]>(capacity_);
    c.original = std::make_unique_for_overwrite<uint8_t[]>(capacity_);
    return c;
}

void WriterThread::start() {
    if (started()) return;
    chunks_.reserve(kChunks);
    while (chunks_.size() < kChunks) chunks_.push_back(make_chunk());
    filling_ = &chunks_[0];
    thread_ = std::thread([this] { run(); });
}

void WriterThread::next_chunk() {
    const uint32_t handed = ++handedHere_;
    handed_.store(handed);
    if (threadAsleep_.load() && handed - done_.load() >= kWakeBacklog) wake_thread();
    // The next chunk is free once the one handed over a ring before it is
    // written.
    auto free = [&] { return handed - done_.load() < kChunks || failed_.load(); };
    if (!free()) {
        std::unique_lock lock(mutex_);
        callerAsleep_.store(true);
        // (A thread asleep is woken at the backlog, which a ring this small
        // reaches first; but it may have fallen asleep just before.)
        if (threadAsleep_.load()) threadWait_.notify_one();
        callerWait_.wait(lock, free);
        callerAsleep_.store(false);
    }
    rethrow_failure();
    filling_ = &chunks_[handed % kChunks];
    filling_->size = 0;
}

void WriterThread::drain() {
    if (!started()) return;
    hand_over();
    const uint32_t handed = handedHere_;
    auto done = [&] { return done_.load() == handed || failed_.load(); };
    if (!done()) {
        std::unique_lock lock(mutex_);
        callerAsleep_.store(true);
        threadWait_.notify_one();
        callerWait_.wait(lock, done);
        callerAsleep_.store(false);
    }
    rethrow_failure();
}

void WriterThread::rethrow_failure() {
    if (failed_.load()) std::rethrow_exception(failure_);
}

void WriterThread::wake_thread() {
    { std::lock_guard lock(mutex_); }
    threadWait_.notify_one();
}

void WriterThread::write(Chunk& chunk) {
    const uint8_t* text = chunk.text.get();
    const uint8_t* original = chunk.original.get();
    for (const Call& c : chunk.calls) {
        if (c.layout) {
            writer_.paragraph_layout(c.to);
        } else {
            writer_.token({IT_STRING, {text + c.at, c.size}, {(c.same ? text : original) + c.at, c.known}});
        }
    }
}

void WriterThread::run() {
    // Signals are left to the caller's thread, where the import's handlers
    // expect them.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    uint32_t done = 0;
    // Woken once a few chunks wait, or the caller waits for any; a chunk
    // that came while it looked is taken at once.
    auto ready = [&] { return handed_.load() != done || stop_.load(); };
    auto worth = [&] {
        return handed_.load() - done >= kWakeBacklog || stop_.load() ||
               (callerAsleep_.load() && ready());
    };
    for (;;) {
        if (!ready()) {
            std::unique_lock lock(mutex_);
            threadAsleep_.store(true);
            threadWait_.wait(lock, worth);
            threadAsleep_.store(false);
        }
        if (stop_.load()) return;
        Chunk& chunk = chunks_[done % kChunks];
        if (!failed_.load()) {
            try {
                write(chunk);
            } catch (...) {
                // The caller rethrows it; the chunks that follow are dropped.
                std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                failed_.store(true);
            }
        }
        chunk.calls.clear();
        done_.store(++done);
        if (callerAsleep_.load()) {
            { std::lock_guard lock(mutex_); }
            callerWait_.notify_one();
        }
    }
}

}  // namespace ptx::host
