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
      asleep_(std::make_unique<std::atomic<bool>[]>(stages_.size())) {
    for (Slot& s : slots_) {
        s.buffer.resize(bufferSize);
        if (behind) s.behind.resize(bufferSize);
    }
    for (std::size_t j = 0; j < stages_.size(); ++j) {
        done_[j].store(0);
        asleep_[j].store(false);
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
void TokenHandoff::await(Ready&& ready, Awake&& awake, std::atomic<bool>& asleep) {
    if (ready()) return;
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (unsigned i = 1; !ready(); ++i) {
        pause();
        if (i % 16 == 0 && std::chrono::steady_clock::now() > until) {
            std::unique_lock<std::mutex> lock(mutex_);
            asleep.store(true);
            changed_.wait(lock, awake);
            asleep.store(false);
            return;
        }
    }
}

void TokenHandoff::wake(std::atomic<bool>& asleep) {
    if (asleep.load()) wake_all();
}

void TokenHandoff::wake_all() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}

void TokenHandoff::wake_next(std::size_t stage) {
    if (stage + 1 == stages_.size()) {
        wake(pumpAsleep_);
    } else if (asleep_[stage + 1].load() &&
               (done_[stage].load() - done_[stage + 1].load() >= kWakeBacklog || draining_.load())) {
        wake_all();
    }
}

TokenHandoff::Slot& TokenHandoff::next_slot() {
    const std::size_t handed = handed_.load(std::memory_order_relaxed);
    filling_ = handed % slots_.size();
    if (!threads_.empty()) {
        // A slot is free again once the token handed over kSlots tokens
        // before it is through the last stage.
        auto free = [&] { return handed - done_[stages_.size() - 1].load() < slots_.size() || failed_.load(); };
        await(free, free, pumpAsleep_);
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
    await(done, done, pumpAsleep_);
    if (failed_.load()) std::rethrow_exception(failure_);
}

void TokenHandoff::stage_loop(std::size_t stage) {
    for (std::size_t c = 0;; ++c) {
        // Ready: a token to take, or none to come; awake: enough tokens to
        // be worth a wake-up.
        auto ready = [&] {
            return available(stage) > c || (draining_.load() && handed_.load() == c) || failed_.load();
        };
        auto awake = [&] { return available(stage) - c >= kWakeBacklog || (draining_.load() && ready()); };
        await(ready, awake, asleep_[stage]);
        if (failed_.load() || available(stage) == c) return;  // every token taken, or a stage threw
        try {
            stages_[stage](slots_[c % slots_.size()]);
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!failed_.load()) failure_ = std::current_exception();
                failed_.store(true);
            }
            changed_.notify_all();
            return;
        }
        done_[stage].store(c + 1);
        wake_next(stage);
    }
}

}  // namespace ptx::host
