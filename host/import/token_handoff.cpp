#include "import/token_handoff.h"

#include <chrono>

namespace ptx::host {

namespace {

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long a side watches before it sleeps: several tokens' time, since
// being woken takes a sleeper longer than that on a busy machine.
constexpr auto kWatch = std::chrono::microseconds(200);

}  // namespace

TokenHandoff::TokenHandoff(std::vector<Stage> stages, std::size_t bufferSize, bool behind, bool threaded)
    : stages_(std::move(stages)),
      slots_(threaded ? kSlots : 1),
      done_(std::make_unique<std::atomic<std::size_t>[]>(stages_.size())),
      asleep_(std::make_unique<std::atomic<bool>[]>(stages_.size())),
      busy_(std::make_unique<std::atomic<bool>[]>(stages_.size())) {
    for (Slot& s : slots_) {
        s.buffer.resize(bufferSize);
        if (behind) s.behind.resize(bufferSize);
    }
    for (std::size_t j = 0; j < stages_.size(); ++j) {
        done_[j].store(0);
        asleep_[j].store(false);
        busy_[j].store(false);
    }
    if (threaded) {
        for (std::size_t j = 0; j < stages_.size(); ++j) threads_.emplace_back([this, j] { stage_loop(j); });
    }
}

TokenHandoff::~TokenHandoff() {
    if (threads_.empty()) return;
    draining_.store(true);
    wake_all();
    for (std::thread& t : threads_) t.join();
}

std::size_t TokenHandoff::available(std::size_t stage) const {
    return stage == 0 ? handed_.load() : done_[stage - 1].load();
}

template <class Ready, class Awake>
void TokenHandoff::await(Ready&& ready, Awake&& awake, std::atomic<bool>& asleep, const std::atomic<bool>* giver) {
    if (ready()) return;
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (unsigned i = 1; !ready(); ++i) {
        pause();
        // Nothing comes while the side that gives the tokens sleeps itself.
        const bool idle = giver != nullptr && giver->load();
        if (i % 16 == 0 && (idle || std::chrono::steady_clock::now() > until)) {
            std::unique_lock<std::mutex> lock(mutex_);
            asleep.store(true);
            changed_.wait(lock, awake);
            asleep.store(false);
            return;
        }
    }
}

template <class Awake>
void TokenHandoff::sleep_until(Awake&& awake, std::atomic<bool>& asleep) {
    if (awake()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    asleep.store(true);
    changed_.wait(lock, awake);
    asleep.store(false);
}

void TokenHandoff::wake_all() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}

void TokenHandoff::wake_next(std::size_t stage) {
    if (stage + 1 == stages_.size()) {
        // The import sleeps for room in the ring (next_slot) or for the
        // last tokens (wait_done).
        if (pumpAsleep_.load() && handed_.load() - done_[stage].load() + kRefill <= slots_.size()) wake_all();
    } else if (asleep_[stage + 1].load() &&
               (done_[stage].load() - done_[stage + 1].load() >= kWakeBacklog || draining_.load())) {
        wake_all();
    }
}

bool TokenHandoff::step(std::size_t stage) {
    if (busy_[stage].exchange(true, std::memory_order_acquire)) return false;
    const std::size_t c = done_[stage].load();
    const bool ready = !failed_.load() && available(stage) > c;
    if (ready) {
        try {
            stages_[stage](slots_[c % slots_.size()]);
            done_[stage].store(c + 1);
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!failed_.load()) failure_ = std::current_exception();
                failed_.store(true);
            }
            busy_[stage].store(false, std::memory_order_release);
            changed_.notify_all();
            return true;
        }
    }
    busy_[stage].store(false, std::memory_order_release);
    if (ready) wake_next(stage);
    return ready;
}

bool TokenHandoff::help() {
    bool any = false;
    for (std::size_t j = 0; j < stages_.size(); ++j) any = step(j) || any;
    return any;
}

TokenHandoff::Slot& TokenHandoff::next_slot() {
    const std::size_t handed = handed_.load(std::memory_order_relaxed);
    filling_ = handed % slots_.size();
    if (!threads_.empty()) {
        // A slot is free again once the token handed over kSlots tokens
        // before it is through the last stage.
        auto free = [&] { return handed - done_[stages_.size() - 1].load() < slots_.size() || failed_.load(); };
        while (!free() && help()) {
        }
        if (!free()) {
            // Every slot is taken: the stages are the slower side, and a
            // quarter of the ring goes through them before the import must
            // go on. It sleeps till then rather than watch for each slot,
            // which would keep a processor from the stages.
            auto roomy = [&] { return handed - done_[stages_.size() - 1].load() + kRefill <= slots_.size() || failed_.load(); };
            sleep_until(roomy, pumpAsleep_);
        }
        if (failed_.load()) std::rethrow_exception(failure_);
    }
    return slots_[filling_];
}

void TokenHandoff::hand_over() {
    if (threads_.empty()) {
        for (const Stage& stage : stages_) stage(slots_[filling_]);
        handed_.store(handed_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return;
    }
    const std::size_t handed = handed_.fetch_add(1) + 1;
    if (asleep_[0].load() && handed - done_[0].load() >= kWakeBacklog) wake_all();
}

void TokenHandoff::wait_done() {
    if (threads_.empty()) return;
    draining_.store(true);
    wake_all();
    const std::size_t handed = handed_.load(std::memory_order_relaxed);
    auto done = [&] { return done_[stages_.size() - 1].load() == handed || failed_.load(); };
    while (!done() && help()) {
    }
    await(done, done, pumpAsleep_);
    if (failed_.load()) std::rethrow_exception(failure_);
}

void TokenHandoff::stage_loop(std::size_t stage) {
    // Ready: a token to take, or none to come; awake: enough tokens to be
    // worth a wake-up.
    auto finished = [&] { return draining_.load() && done_[stage].load() == handed_.load(); };
    auto ready = [&] { return available(stage) > done_[stage].load() || finished() || failed_.load(); };
    auto awake = [&] {
        return available(stage) - done_[stage].load() >= kWakeBacklog || (draining_.load() && ready());
    };
    for (;;) {
        await(ready, awake, asleep_[stage], stage == 0 ? &pumpAsleep_ : &asleep_[stage - 1]);
        if (failed_.load() || finished()) return;
        if (!step(stage)) pause();  // the import's thread is at it
    }
}

}  // namespace ptx::host
