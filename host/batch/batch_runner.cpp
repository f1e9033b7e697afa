#include "batch/batch_runner.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>

#include "import/file_name_arrangement.h"

namespace ptx::host {

namespace {

// ---- results over a pipe ----------------------------------------------------

void put_u32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void put_u64(std::string& s, uint64_t v) { s.append(reinterpret_cast<const char*>(&v), 8); }
void put_str(std::string& s, const std::string& v) {
    put_u32(s, static_cast<uint32_t>(v.size()));
    s += v;
}

struct Reader {
    const std::string& s;
    std::size_t at = 0;
    bool ok = true;
    template <class T>
    T get() {
        T v{};
        if (at + sizeof v > s.size()) {
            ok = false;
            return v;
        }
        std::memcpy(&v, s.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::string str() {
        const auto n = get<uint32_t>();
        if (!ok || at + n > s.size()) {
            ok = false;
            return {};
        }
        std::string v = s.substr(at, n);
        at += n;
        return v;
    }
};

std::string encode(uint32_t index, const FileResult& r) {
    std::string s;
    put_u32(s, index);
    put_u32(s, static_cast<uint32_t>(r.outcome));
    put_u32(s, r.opened ? 1 : 0);
    put_u32(s, r.status);
    put_u64(s, r.inputBytes);
    put_u64(s, r.textBytes);
    put_str(s, r.message);
    put_str(s, r.note);
    put_u32(s, static_cast<uint32_t>(r.dialogMessages.size()));
    for (const auto& m : r.dialogMessages) {
        put_str(s, m.caption);
        put_str(s, m.text);
    }
    std::string framed;
    put_u32(framed, static_cast<uint32_t>(s.size()));
    return framed + s;
}

bool decode(const std::string& s, uint32_t* index, FileResult* r) {
    Reader in{s};
    *index = in.get<uint32_t>();
    r->outcome = static_cast<Outcome>(in.get<uint32_t>());
    r->opened = in.get<uint32_t>() != 0;
    r->status = static_cast<uint16_t>(in.get<uint32_t>());
    r->inputBytes = in.get<uint64_t>();
    r->textBytes = in.get<uint64_t>();
    r->message = in.str();
    r->note = in.str();
    const auto n = in.get<uint32_t>();
    for (uint32_t i = 0; in.ok && i < n; ++i) {
        RecordedMessage m;
        m.caption = in.str();
        m.text = in.str();
        r->dialogMessages.push_back(std::move(m));
    }
    return in.ok;
}

bool write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool read_all(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// ---- the run ----------------------------------------------------------------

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

FileResult not_attempted(const FileJob& job, bool invalidOptions) {
    FileResult r;
    r.outcome = invalidOptions ? Outcome::InvalidOptions : Outcome::Cancelled;
    // Counted in the summary rather than reported one by one.
    (void)job;
    return r;
}

struct Worker {
    pid_t pid = -1;
    int tasks = -1;    // parent writes file indexes
    int results = -1;  // parent reads results
    long busy = -1;    // the file being imported, -1 when idle
};

[[noreturn]] void worker_main(const FilterModule& module, const std::vector<FileJob>& files,
                              const ImportSettings& settings, const std::vector<ScriptAction>& actions, int tasks,
                              int results) {
    // The parent reports; a worker only imports. An interrupt reaches the
    // whole process group, and each process removes its own temporary files.
    for (;;) {
        uint32_t index = 0;
        if (!read_all(tasks, &index, sizeof index) || index >= files.size()) break;
        ScriptedDialog dialog(actions);
        const FileResult r = import_file(module, files[index], settings, dialog);
        const std::string wire = encode(index, r);
        if (!write_all(results, wire.data(), wire.size())) break;
    }
    release_private_dir();
    _exit(0);
}

std::optional<Worker> spawn(const FilterModule& module, const std::vector<FileJob>& files,
                            const ImportSettings& settings, const std::vector<ScriptAction>& actions,
                            const std::vector<Worker>& others) {
    int toWorker[2], fromWorker[2];
    if (pipe(toWorker) != 0) return std::nullopt;
    if (pipe(fromWorker) != 0) {
        ::close(toWorker[0]);
        ::close(toWorker[1]);
        return std::nullopt;
    }
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {toWorker[0], toWorker[1], fromWorker[0], fromWorker[1]}) ::close(fd);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(toWorker[1]);
        ::close(fromWorker[0]);
        for (const Worker& w : others) {
            ::close(w.tasks);
            ::close(w.results);
        }
        worker_main(module, files, settings, actions, toWorker[0], fromWorker[1]);
    }
    ::close(toWorker[0]);
    ::close(fromWorker[1]);
    Worker w;
    w.pid = pid;
    w.tasks = toWorker[1];
    w.results = fromWorker[0];
    return w;
}

void retire(Worker& w) {
    if (w.tasks >= 0) ::close(w.tasks);
    if (w.results >= 0) ::close(w.results);
    int status = 0;
    if (w.pid > 0) waitpid(w.pid, &status, 0);
    w = Worker{};
}

std::string ended_message(const FileJob& job, pid_t pid) {
    int status = 0;
    std::string why = "the import process ended unexpectedly";
    // Its pipe closes a moment before the kernel reports it dead: wait a
    // little for the cause, but never hang on a worker that lingers.
    pid_t reaped = 0;
    for (int tries = 0; tries < 1000 && reaped == 0; ++tries) {
        reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == 0) usleep(10 * 1000);
    }
    if (reaped == pid && WIFSIGNALED(status)) {
        why += std::string(" (") + strsignal(WTERMSIG(status)) + ")";
    }
    return job.input + ": " + why;
}

void run_parallel(const FilterModule& module, const std::vector<FileJob>& files, std::size_t first,
                  const ImportSettings& settings, const std::vector<ScriptAction>& actions, unsigned jobs,
                  Collector& collector) {
    // A worker that dies must not take the parent with it through SIGPIPE.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);

    std::vector<Worker> workers;
    std::size_t next = first;
    std::size_t outstanding = 0;
    const std::size_t count = std::min<std::size_t>(jobs, files.size() - first);

    auto assign = [&](Worker& w) {
        while (next < files.size() && collector.stopped()) {
            collector.add(next, not_attempted(files[next], false));
            ++next;
        }
        if (next >= files.size()) return false;
        const auto index = static_cast<uint32_t>(next);
        if (!write_all(w.tasks, &index, sizeof index)) return false;
        w.busy = static_cast<long>(next++);
        ++outstanding;
        return true;
    };

    for (std::size_t i = 0; i < count; ++i) {
        auto w = spawn(module, files, settings, actions, workers);
        if (!w) break;
        workers.push_back(*w);
    }
    if (workers.empty()) {
        // No process could be made: import here instead.
        for (; next < files.size(); ++next) {
            ScriptedDialog dialog(actions);
            FileResult r = collector.stopped() ? not_attempted(files[next], false)
                                               : import_file(module, files[next], settings, dialog);
            collector.note(r);
            collector.add(next, std::move(r));
        }
        sigaction(SIGPIPE, &previous, nullptr);
        return;
    }
    for (Worker& w : workers) assign(w);

    while (outstanding > 0) {
        std::vector<pollfd> fds;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < workers.size(); ++i) {
            if (workers[i].busy >= 0) {
                fds.push_back({workers[i].results, POLLIN, 0});
                which.push_back(i);
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            Worker& w = workers[which[k]];
            const auto busy = static_cast<std::size_t>(w.busy);
            uint32_t length = 0;
            std::string wire;
            bool ok = read_all(w.results, &length, sizeof length);
            if (ok) {
                wire.resize(length);
                ok = read_all(w.results, wire.data(), length);
            }
            uint32_t index = 0;
            FileResult r;
            if (ok) ok = decode(wire, &index, &r) && index == busy;
            --outstanding;
            w.busy = -1;
            if (!ok) {
                FileResult lost;
                lost.outcome = Outcome::Failed;
                lost.message = ended_message(files[busy], w.pid);
                retire(w);
                collector.add(busy, std::move(lost));
                if (auto fresh = spawn(module, files, settings, actions, workers)) {
                    w = *fresh;
                    assign(w);
                }
                continue;
            }
            collector.note(r);
            collector.add(busy, std::move(r));
            assign(w);
        }
    }
    for (Worker& w : workers) {
        if (w.pid > 0) retire(w);
    }
    // Files left when every worker was lost.
    for (; next < files.size(); ++next) {
        FileResult r;
        r.outcome = Outcome::Failed;
        r.message = files[next].input + ": not imported (no worker process)";
        collector.add(next, std::move(r));
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace

BatchOutcome run_batch(const FilterModule& module, const std::vector<FileJob>& files, const ImportSettings& settings,
                       DialogSource& dialog, unsigned jobs, const ReportFn& report) {
    BatchOutcome outcome;
    Collector collector(files, report, &outcome);
    std::size_t i = 0;
    // The person at the terminal answers until one dialog has been confirmed;
    // a script answers every file alike, so those can go to the workers.
    std::optional<std::vector<ScriptAction>> actions;
    for (; i < files.size(); ++i) {
        if (collector.stopped()) {
            collector.add(i, not_attempted(files[i], outcome.invalidOptions));
            continue;
        }
        actions = dialog.answers();
        if (actions && (jobs > 1 && files.size() - i > 1)) break;
        FileResult r = import_file(module, files[i], settings, dialog);
        collector.note(r);
        collector.add(i, std::move(r));
    }
    if (i < files.size()) run_parallel(module, files, i, settings, *actions, jobs, collector);
    return outcome;
}

}  // namespace ptx::host
