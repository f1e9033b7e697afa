// Runs the plaintx program as a user does, with no standard input, and
// collects what it says.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Starts a child process with its own pipes for standard output and standard error, reads both
// until they end, then reaps the child and returns its status with the text. Scratch directories
// and whole-file reads and writes help a test set up input and check results. The build must
// define PLAINTX_PROGRAM and PLAINTX_TEST_DATA as strings.
extern char** environ;

namespace ptx::host::test {

struct RunResult {
    // Stays -1 when a pipe or the spawn fails, a value no finished child yields: exit 3 gives 3,
    // signal 6 gives 134.
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// How a run differs from a plain one.
struct RunOptions {
    std::vector<std::string> env;  // NAME=VALUE, added to this process's
    std::string cwd;               // the working directory, if not this one
    std::string stdinFile;         // standard input, if not /dev/null
    bool stderrClosed = false;     // standard error a pipe nobody reads
    // Goes ahead of plaintx in argv, so its first element is what gets started, looked up in PATH
    // if it has no slash.
    std::vector<std::string> prefix;  // a program that runs plaintx (setpriv ...)
};

inline RunResult run_program(const std::vector<std::string>& args, const RunOptions& options) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    // With the only read end closed before the spawn, even the child's first write to standard
    // error finds a broken pipe.
    if (options.stderrClosed) ::close(errPipe[0]);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, options.stdinFile.empty() ? "/dev/null" : options.stdinFile.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&fa, outPipe[0]);
    if (!options.stderrClosed) posix_spawn_file_actions_addclose(&fa, errPipe[0]);
    // File actions run in the order added: standard input is already open here, so a relative
    // stdinFile is resolved against this process's directory, not cwd.
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());
    std::vector<std::string> all = options.prefix;
    all.push_back(PLAINTX_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which must not change from here until the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), options.env.begin(), options.env.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    RunResult r;
    if (rc != 0) {
        ::close(outPipe[0]);
        if (!options.stderrClosed) ::close(errPipe[0]);
        return r;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {options.stderrClosed ? -1 : errPipe[0], POLLIN, 0}};
    int open = options.stderrClosed ? 1 : 2;
    // Both pipes are drained together, since a child blocked on one full pipe would never finish
    // the other. End of file comes only because this process closed its own write ends above.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a pipe closed with nothing left in it may report
            // POLLHUP alone. Finished slots hold -1, which poll skips.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    int st = 0;
    // Waits only after the reading, as a child with more output than a pipe holds could not exit
    // before.
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

inline RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    RunOptions options;
    options.env = env;
    return run_program(args, options);
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}

// A fresh directory for one test, removed with it.
class TempDir {
public:
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "plaintx-test-XXXXXX").string();
        // mkdtemp replaces the six X in t itself, hence the writable string.
        path_ = mkdtemp(t.data());
    }
    ~TempDir() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::filesystem::path data_file(const std::string& name) { return std::filesystem::path(PLAINTX_TEST_DATA) / name; }

}  // namespace ptx::host::test
