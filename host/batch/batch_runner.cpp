#include "batch/batch_runner.h"

#include <signal.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include "batch/worker_pool.h"
#include "import/commit_queue.h"
#include "import/file_name_arrangement.h"

namespace ptx::host {

namespace {

// Collects results and hands them to the report in file order.
class Collector {
public:
    Collector(const std::vector<FileJob>& files, const ReportFn& report, BatchOutcome* outcome)
        : files_(files), report_(report), outcome_(outcome), results_(files.size()) {}

    void add(std::size_t index, FileResult r) {
        results_[index] = std::move(r);
        while (next_ < results_.size() && results_[next_]) {
            const FileResult& res = *results_[next_];
            count(res);
            report_(files_[next_], res);
            results_[next_].reset();
            ++next_;
        }
    }
    bool stopped() const { return outcome_->invalidOptions || cancelled_; }
    void note(const FileResult& r) {
        if (r.outcome == Outcome::Cancelled) cancelled_ = true;
        if (r.outcome == Outcome::InvalidOptions && !outcome_->invalidOptions) {
            outcome_->invalidOptions = true;
            outcome_->refusal = r.dialogMessages;
        }
    }

private:
    void count(const FileResult& r) {
        switch (r.outcome) {
        case Outcome::Imported: ++outcome_->imported; break;
        case Outcome::Failed: ++outcome_->failed; break;
        case Outcome::Cancelled: ++outcome_->cancelled; break;
        case Outcome::InvalidOptions: break;
        }
    }

    const std::vector<FileJob>& files_;
    const ReportFn& report_;
    BatchOutcome* outcome_;
    std::vector<std::optional<FileResult>> results_;
    std::size_t next_ = 0;
    bool cancelled_ = false;
};

// A file not imported because the run stopped: counted in the summary
// rather than reported one by one.
FileResult not_attempted(bool invalidOptions) {
    FileResult r;
    r.outcome = invalidOptions ? Outcome::InvalidOptions : Outcome::Cancelled;
    return r;
}

// The result pump: files go to idle workers in order, results come back to
// the collector as they finish, until every file has one. Returns whether a
// worker was lost on the way.
bool run_parallel(const FilterModule& module, const std::vector<FileJob>& files, std::size_t first,
                  const ImportSettings& settings, const std::vector<ScriptAction>& actions, unsigned jobs,
                  const RelayedPrompt::AskFn& prompt, Collector& collector) {
    // A worker that dies must not take the parent with it through SIGPIPE.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);

    std::size_t next = first;
    std::deque<std::size_t> again;  // files whose worker was lost, to be imported one at a time
    bool lost = false;
    {
        const auto workers = static_cast<unsigned>(std::min<std::size_t>(jobs, files.size() - first));
        ImportSettings each = settings;
        each.stagesBesideFilter = workers <= 1;
        WorkerPool pool(module, files, each, actions, workers, prompt);
        // A worker takes a few files at a time, and puts their outputs in
        // place together; few enough that the workers end together. A worker
        // that may ask the person for a disk takes one, so that nothing is
        // imported after a Cancel.
        auto share = [&] {
            const std::size_t left = files.size() - next;
            return prompt ? std::size_t{1} : std::clamp<std::size_t>(left / (4 * std::max(1u, workers)), 1, 32);
        };
        auto feed = [&] {
            while (pool.has_idle() && (!again.empty() || next < files.size())) {
                if (!again.empty()) {
                    if (collector.stopped()) {
                        collector.add(again.front(), not_attempted(false));
                        again.pop_front();
                    } else if (pool.assign(again.front())) {
                        again.pop_front();
                    }
                } else if (collector.stopped()) {
                    collector.add(next++, not_attempted(false));
                } else if (const std::size_t n = share(); pool.assign(next, n)) {
                    next += n;
                }
            }
        };
        feed();
        while (pool.busy() > 0) {
            if (auto got = pool.next_result(&again)) {
                collector.note(got->second);
                collector.add(got->first, std::move(got->second));
            }
            feed();
        }
        lost = pool.lost_any();
    }
    // No process could be made, or every worker was lost: the rest is
    // imported here.
    auto import_here = [&](std::size_t index) {
        ScriptedDialog dialog(actions);
        if (prompt) dialog.set_file_prompt(std::make_unique<RelayedPrompt>(static_cast<uint32_t>(index), prompt));
        FileResult r = collector.stopped() ? not_attempted(false) : import_file(module, files[index], settings, dialog);
        collector.note(r);
        collector.add(index, std::move(r));
    };
    for (const std::size_t index : again) import_here(index);
    for (; next < files.size(); ++next) import_here(next);
    sigaction(SIGPIPE, &previous, nullptr);
    return lost;
}

}  // namespace

BatchOutcome run_batch(const FilterModule& module, const std::vector<FileJob>& files, const ImportSettings& settings,
                       DialogSource& dialog, unsigned jobs, const ReportFn& report,
                       const PromptShownFn& promptShown) {
    BatchOutcome outcome;
    Collector collector(files, report, &outcome);
    // The outputs of the files imported here are put in place a few at a
    // time; their results are reported once they are.
    CommitQueue held;
    auto commit_held = [&] {
        for (auto& c : held.commit()) collector.add(c.index, std::move(c.result));
    };
    std::size_t i = 0;
    // The person at the terminal answers until one dialog has been confirmed;
    // a script answers every file alike, so those can go to the workers.
    std::optional<std::vector<ScriptAction>> actions;
    for (; i < files.size(); ++i) {
        if (collector.stopped()) {
            collector.add(i, not_attempted(outcome.invalidOptions));
            continue;
        }
        actions = dialog.answers();
        if (actions && (jobs > 1 && files.size() - i > 1)) break;
        std::optional<AtomicOutput> output;
        FileResult r = import_file(module, files[i], settings, dialog, &output);
        collector.note(r);
        if (output) {
            held.add(i, files[i].input, std::move(r), std::move(*output));
        } else {
            collector.add(i, std::move(r));
        }
        if (held.due()) commit_held();
    }
    commit_held();
    if (i < files.size()) {
        // The workers' questions come here, where the terminal is.
        RelayedPrompt::AskFn ask;
        if (FilePrompt* prompt = dialog.file_prompt()) {
            ask = [prompt, &promptShown](const PromptRequest& q) {
                if (promptShown) promptShown(true);
                const FilePrompt::Answer a = prompt->ask_for(q.display, q.ansi, q.text);
                if (promptShown) promptShown(false);
                return a;
            };
        }
        // A worker that was killed left its links behind. (The others
        // removed their own: the temporary folder, which may hold a great
        // many entries, is not read again for nothing.)
        if (run_parallel(module, files, i, settings, *actions, jobs, ask, collector)) remove_stale_private_dirs();
    }
    return outcome;
}

}  // namespace ptx::host
