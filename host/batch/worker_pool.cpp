#include "batch/worker_pool.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>

#include "batch/prompt_wire.h"
#include "batch/result_wire.h"
#include "import/commit_queue.h"
#include "import/file_name_arrangement.h"

namespace ptx::host {

namespace {

// Imports files [first, end) in order and sends their results in that
// order, each once its output is in place; the outputs are put in place a
// few at a time. After a cancel the rest are not attempted. False when the
// parent is gone.
bool import_files(const FilterModule& module, const std::vector<FileJob>& files, const ImportSettings& settings,
                  const std::vector<ScriptAction>& actions, bool relay, int tasks, int results, uint32_t first,
                  uint32_t end) {
    CommitQueue held;
    std::map<uint32_t, FileResult> ready;
    uint32_t unsent = first;
    auto send_ready = [&] {
        for (auto it = ready.begin(); it != ready.end() && it->first == unsent; it = ready.erase(it), ++unsent) {
            const std::string wire = encode_result(it->first, it->second);
            if (!write_all(results, wire.data(), wire.size())) return false;
        }
        return true;
    };
    auto commit_held = [&] {
        for (auto& c : held.commit()) ready.emplace(static_cast<uint32_t>(c.index), std::move(c.result));
    };
    bool stopped = false;
    for (uint32_t index = first; index < end; ++index) {
        FileResult r;
        std::optional<AtomicOutput> output;
        if (stopped) {
            r.outcome = Outcome::Cancelled;  // not attempted, as the parent counts it
        } else {
            ScriptedDialog dialog(actions);
            if (relay) {
                dialog.set_file_prompt(std::make_unique<RelayedPrompt>(
                    index, [tasks, results](const PromptRequest& q) { return ask_parent(tasks, results, q); }));
            }
            r = import_file(module, files[index], settings, dialog, &output);
            stopped = r.outcome == Outcome::Cancelled || r.outcome == Outcome::InvalidOptions;
        }
        if (output) {
            held.add(index, files[index].input, std::move(r), std::move(*output));
        } else {
            ready.emplace(index, std::move(r));
        }
        if (held.due()) commit_held();
        if (!send_ready()) return false;
    }
    commit_held();
    return send_ready();
}

[[noreturn]] void worker_main(const FilterModule& module, const std::vector<FileJob>& files,
                              const ImportSettings& settings, const std::vector<ScriptAction>& actions, bool relay,
                              int tasks, int results) {
    // The parent reports; a worker only imports. An interrupt reaches the
    // whole process group, and each process removes its own temporary files.
    for (;;) {
        uint32_t task[2] = {0, 0};  // the first file, how many
        if (!read_all(tasks, task, sizeof task) || task[1] == 0 || task[0] >= files.size() ||
            task[1] > files.size() - task[0]) {
            break;
        }
        if (!import_files(module, files, settings, actions, relay, tasks, results, task[0], task[0] + task[1])) break;
    }
    release_private_dir();
    _exit(0);
}

}  // namespace

WorkerPool::WorkerPool(const FilterModule& module, const std::vector<FileJob>& files, const ImportSettings& settings,
                       std::vector<ScriptAction> actions, unsigned size, RelayedPrompt::AskFn prompt)
    : module_(module), files_(files), settings_(settings), actions_(std::move(actions)), prompt_(std::move(prompt)) {
    for (unsigned i = 0; i < size; ++i) {
        Worker w;
        if (!spawn(&w)) break;
        workers_.push_back(w);
    }
}

WorkerPool::~WorkerPool() {
    for (Worker& w : workers_) retire(w);
}

bool WorkerPool::spawn(Worker* into) {
    int toWorker[2], fromWorker[2];
    if (pipe(toWorker) != 0) return false;
    if (pipe(fromWorker) != 0) {
        ::close(toWorker[0]);
        ::close(toWorker[1]);
        return false;
    }
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {toWorker[0], toWorker[1], fromWorker[0], fromWorker[1]}) ::close(fd);
        return false;
    }
    if (pid == 0) {
        ::close(toWorker[1]);
        ::close(fromWorker[0]);
        for (const Worker& w : workers_) {
            if (w.tasks >= 0) ::close(w.tasks);
            if (w.results >= 0) ::close(w.results);
        }
        worker_main(module_, files_, settings_, actions_, static_cast<bool>(prompt_), toWorker[0], fromWorker[1]);
    }
    ::close(toWorker[0]);
    ::close(fromWorker[1]);
    *into = Worker{pid, toWorker[1], fromWorker[0], 0, 0};
    return true;
}

void WorkerPool::retire(Worker& w) {
    if (w.tasks >= 0) ::close(w.tasks);
    if (w.results >= 0) ::close(w.results);
    if (w.pid > 0) waitpid(w.pid, nullptr, 0);
    w = Worker{};
}

bool WorkerPool::has_idle() const {
    for (const Worker& w : workers_) {
        if (w.live() && !w.busy()) return true;
    }
    return false;
}

std::size_t WorkerPool::busy() const {
    std::size_t n = 0;
    for (const Worker& w : workers_) n += w.live() && w.busy() ? 1 : 0;
    return n;
}

bool WorkerPool::assign(std::size_t first, std::size_t count) {
    for (Worker& w : workers_) {
        if (!w.live() || w.busy()) continue;
        const uint32_t wire[2] = {static_cast<uint32_t>(first), static_cast<uint32_t>(count)};
        if (!write_all(w.tasks, wire, sizeof wire)) {
            // Found dead between files: its folder of links is left behind.
            lostAny_ = true;
            retire(w);
            continue;
        }
        w.next = first;
        w.end = first + count;
        return true;
    }
    return false;
}

FileResult WorkerPool::lost(std::size_t index, pid_t pid) {
    lostAny_ = true;
    int status = 0;
    std::string why = "the import process ended unexpectedly";
    // Its pipe closes a moment before the kernel reports it dead: wait a
    // little for the cause, but never hang on a worker that lingers.
    pid_t reaped = 0;
    for (int tries = 0; tries < 1000 && reaped == 0; ++tries) {
        reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == 0) usleep(10 * 1000);
    }
    if (reaped == pid && WIFSIGNALED(status)) why += std::string(" (") + strsignal(WTERMSIG(status)) + ")";
    FileResult r;
    r.outcome = Outcome::Failed;
    r.message = files_[index].input + ": " + why;
    return r;
}

std::optional<std::pair<std::size_t, FileResult>> WorkerPool::lost_worker(Worker& w, bool replace,
                                                                          std::deque<std::size_t>* again) {
    std::optional<std::pair<std::size_t, FileResult>> r;
    if (w.end - w.next == 1) {
        r.emplace(w.next, lost(w.next, w.pid));
    } else {
        // Which of its files ended it is not known: each is imported again
        // on its own, and costs only itself if it does so again.
        lostAny_ = true;
        for (std::size_t i = w.next; i < w.end; ++i) again->push_back(i);
    }
    retire(w);
    Worker fresh;
    if (replace && spawn(&fresh)) w = fresh;
    return r;
}

std::optional<std::pair<std::size_t, FileResult>> WorkerPool::next_result(std::deque<std::size_t>* again) {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Worker*> which;
        for (Worker& w : workers_) {
            if (w.live() && w.busy()) {
                fds.push_back({w.results, POLLIN, 0});
                which.push_back(&w);
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            // Nothing can be waited for: every busy worker's file is lost.
            return lost_worker(*which.front(), false, again);
        }
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            Worker& w = *which[k];
            uint32_t length = 0;
            std::string wire;
            bool ok = read_all(w.results, &length, sizeof length);
            if (ok) {
                wire.resize(length);
                ok = read_all(w.results, wire.data(), length);
            }
            if (ok && wire_kind(wire) == WireKind::Prompt) {
                // The worker waits for the answer with its file still open.
                PromptRequest q;
                FilePrompt::Answer a = FilePrompt::Answer::CannotAsk;
                if (decode_prompt(wire, &q) && q.index >= w.next && q.index < w.end && prompt_) a = prompt_(q);
                const uint32_t word = encode_answer(a);
                // A worker gone meanwhile is found by the next poll.
                (void)write_all(w.tasks, &word, sizeof word);
                break;
            }
            uint32_t got = 0;
            FileResult r;
            if (ok) ok = decode_result(wire, &got, &r) && got == w.next;
            if (!ok) return lost_worker(w, true, again);
            ++w.next;
            return std::make_pair(static_cast<std::size_t>(got), std::move(r));
        }
    }
}

}  // namespace ptx::host
