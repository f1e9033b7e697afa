#include "batch/worker_pool.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "batch/prompt_wire.h"
#include "batch/result_wire.h"
#include "import/file_name_arrangement.h"

namespace ptx::host {

namespace {

[[noreturn]] void worker_main(const FilterModule& module, const std::vector<FileJob>& files,
                              const ImportSettings& settings, const std::vector<ScriptAction>& actions, bool relay,
                              int tasks, int results) {
    // The parent reports; a worker only imports. An interrupt reaches the
    // whole process group, and each process removes its own temporary files.
    for (;;) {
        uint32_t index = 0;
        if (!read_all(tasks, &index, sizeof index) || index >= files.size()) break;
        ScriptedDialog dialog(actions);
        if (relay) {
            dialog.set_file_prompt(std::make_unique<RelayedPrompt>(
                index, [tasks, results](const PromptRequest& q) { return ask_parent(tasks, results, q); }));
        }
        const FileResult r = import_file(module, files[index], settings, dialog);
        const std::string wire = encode_result(index, r);
        if (!write_all(results, wire.data(), wire.size())) break;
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
    *into = Worker{pid, toWorker[1], fromWorker[0], -1};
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
        if (w.live() && w.busy < 0) return true;
    }
    return false;
}

std::size_t WorkerPool::busy() const {
    std::size_t n = 0;
    for (const Worker& w : workers_) n += w.live() && w.busy >= 0 ? 1 : 0;
    return n;
}

bool WorkerPool::assign(std::size_t index) {
    for (Worker& w : workers_) {
        if (!w.live() || w.busy >= 0) continue;
        const auto wire = static_cast<uint32_t>(index);
        if (!write_all(w.tasks, &wire, sizeof wire)) {
            // Found dead between files: its folder of links is left behind.
            lostAny_ = true;
            retire(w);
            continue;
        }
        w.busy = static_cast<long>(index);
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

std::pair<std::size_t, FileResult> WorkerPool::next_result() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Worker*> which;
        for (Worker& w : workers_) {
            if (w.live() && w.busy >= 0) {
                fds.push_back({w.results, POLLIN, 0});
                which.push_back(&w);
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            // Nothing can be waited for: every busy worker's file is lost.
            Worker& w = *which.front();
            const auto index = static_cast<std::size_t>(w.busy);
            w.busy = -1;
            FileResult r = lost(index, w.pid);
            retire(w);
            return {index, std::move(r)};
        }
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            Worker& w = *which[k];
            const auto index = static_cast<std::size_t>(w.busy);
            w.busy = -1;
            uint32_t length = 0;
            std::string wire;
            bool ok = read_all(w.results, &length, sizeof length);
            if (ok) {
                wire.resize(length);
                ok = read_all(w.results, wire.data(), length);
            }
            if (ok && wire_kind(wire) == WireKind::Prompt) {
                // The worker waits for the answer with its file still open.
                w.busy = static_cast<long>(index);
                PromptRequest q;
                FilePrompt::Answer a = FilePrompt::Answer::CannotAsk;
                if (decode_prompt(wire, &q) && q.index == index && prompt_) a = prompt_(q);
                const uint32_t word = encode_answer(a);
                // A worker gone meanwhile is found by the next poll.
                (void)write_all(w.tasks, &word, sizeof word);
                break;
            }
            uint32_t got = 0;
            FileResult r;
            if (ok) ok = decode_result(wire, &got, &r) && got == index;
            if (ok) return {index, std::move(r)};
            r = lost(index, w.pid);
            retire(w);
            Worker fresh;
            if (spawn(&fresh)) w = fresh;
            return {index, std::move(r)};
        }
    }
}

}  // namespace ptx::host
