// The tokens of one import on their way to the writer, through stages (the
// pairing of the file's own bytes, then the writing). For a large file each
// stage runs on a thread of its own, so that the filter reads and converts
// the next tokens while the last ones are paired and written: each token
// lives in a slot of its own until its last stage is done with it. A small
// file's tokens go through the stages in place, as threads would cost it
// more than they save.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "writers/string_marks.h"
#include "writers/token_writer.h"

namespace ptx::host {

class TokenHandoff {
public:
    struct Slot {
        std::vector<uint8_t> buffer;  // the filter's token buffer
        std::vector<uint8_t> behind;  // room for the file's own bytes behind a string
        std::size_t dirty = 0;        // buffer[dirty, size) is all zero
        StringMarks marks;            // of a string, where a stage finds them for the writer
        Token token;
    };
    // What a stage does with a token: the slot is the stage's until it
    // returns, and each stage sees it after the one before.
    using Stage = std::function<void(Slot&)>;

    // bufferSize: the room of each slot's token buffer; behind: whether
    // strings get the file's bytes; threaded: whether each stage gets a
    // thread of its own.
    TokenHandoff(std::vector<Stage> stages, std::size_t bufferSize, bool behind, bool threaded);
    TokenHandoff(const TokenHandoff&) = delete;
    TokenHandoff& operator=(const TokenHandoff&) = delete;
    ~TokenHandoff();  // takes the tokens handed over through every stage, unless one threw

    // The slot to fill next, which no stage uses any more; rethrows what a
    // stage threw.
    Slot& next_slot();
    // The stages take the filled slot, after those before it.
    void hand_over();
    // Returns once every token handed over has been through every stage;
    // rethrows what a stage threw.
    void wait_done();

private:
    static constexpr std::size_t kSlots = 32;
    // A stage that fell asleep is woken once this many tokens wait for it,
    // so that a wake-up is not paid for every token.
    static constexpr std::size_t kWakeBacklog = 4;
    // The import, finding every slot taken, goes on once this many are free.
    static constexpr std::size_t kRefill = kSlots / 4;
    void stage_loop(std::size_t stage);
    // Runs the stage on its next token, if that token is ready and no other
    // thread runs the stage at the moment; whether it did. A thread waiting
    // for a stage helps it this way, so that a stage whose thread the
    // system keeps waiting holds up no other.
    bool step(std::size_t stage);
    bool help();  // a step of every stage that can take one; whether any did
    // The tokens that stage may take: those the stage before it is done with.
    std::size_t available(std::size_t stage) const;
    // Returns once ready() holds: first watching for a few microseconds (the
    // other side is usually that close), unless giver (the side it waits
    // for, if it is known) sleeps itself, then asleep until woken and
    // awake() holds (awake() implies ready()).
    template <class Ready, class Awake>
    void await(Ready&& ready, Awake&& awake, std::atomic<bool>& asleep, const std::atomic<bool>* giver = nullptr);
    // Returns once awake() holds, asleep meanwhile (no watching first).
    template <class Awake>
    void sleep_until(Awake&& awake, std::atomic<bool>& asleep);
    void wake_all();
    // After stage `stage` took a token: wakes the stage after it, or the
    // import, if the token may be what it waits for.
    void wake_next(std::size_t stage);

    std::vector<Stage> stages_;
    std::vector<Slot> slots_;
    std::size_t filling_ = 0;  // the slot next_slot() gave
    std::atomic<std::size_t> handed_{0};  // tokens handed over, ever
    // The tokens each stage is done with, and whether it sleeps.
    std::unique_ptr<std::atomic<std::size_t>[]> done_;
    std::unique_ptr<std::atomic<bool>[]> asleep_;
    std::unique_ptr<std::atomic<bool>[]> busy_;  // a thread runs the stage
    std::atomic<bool> pumpAsleep_{false};
    std::atomic<bool> draining_{false};  // no more tokens come
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_;  // set before failed_
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};

}  // namespace ptx::host
