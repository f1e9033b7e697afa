/*
 * Holds finished outputs back and commits them as a batch; no timer runs here, so the caller has
 * to ask due and then call commit.
 */
#include "import/commit_queue.h"

namespace ptx::host {

namespace {
// Few enough that the outputs appear soon after their imports, and that the
// descriptors held open stay few.
constexpr std::size_t kMostHeld = 32;
constexpr auto kLongestWait = std::chrono::milliseconds(200);
}  // namespace

void CommitQueue::add(std::size_t index, const std::string& name, FileResult result, AtomicOutput output) {
    // Only the first output of a batch starts the clock, so later ones cannot postpone it.
    if (held_.empty()) first_ = std::chrono::steady_clock::now();
    output.start_writing_out();
    held_.push_back({index, name, std::move(result), std::move(output)});
}

bool CommitQueue::due() const {
    // The 32nd output makes the batch due at once; a single one is due after 200 ms.
    return !held_.empty() && (held_.size() >= kMostHeld || std::chrono::steady_clock::now() - first_ >= kLongestWait);
}

std::vector<CommitQueue::Committed> CommitQueue::commit() {
    std::vector<Committed> done;
    done.reserve(held_.size());
    for (Held& h : held_) {
        std::string error;
        // A failure replaces only that file's result, and the loop goes on with the rest.
        if (h.output.commit(&error)) {
            done.push_back({h.index, std::move(h.result)});
        } else {
            FileResult failed;
            failed.outcome = Outcome::Failed;
            failed.message = h.name + ": " + error;
            done.push_back({h.index, std::move(failed)});
        }
    }
    held_.clear();
    return done;
}

}  // namespace ptx::host
