#include "import/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace ptx::host {

namespace {

// A fixed table, so that the signal handler touches no allocator.
struct Entry {
    volatile sig_atomic_t used;
    bool isDirectory;
    pid_t owner;
    char path[4096];
};
std::array<Entry, 16> gEntries{};

void remove_all(int sig) {
    const pid_t self = getpid();
    for (auto& e : gEntries) {
        if (e.used && e.owner == self && !e.isDirectory) ::unlink(e.path);
    }
    for (auto& e : gEntries) {
        if (e.used && e.owner == self && e.isDirectory) ::rmdir(e.path);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void install_interrupt_cleanup() {
    struct sigaction sa{};
    sa.sa_handler = remove_all;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void register_cleanup(const std::string& path, bool isDirectory) {
    if (path.size() >= sizeof(Entry::path)) return;
    for (auto& e : gEntries) {
        if (!e.used) {
            std::memcpy(e.path, path.c_str(), path.size() + 1);
            e.isDirectory = isDirectory;
            e.owner = getpid();
            e.used = 1;
            return;
        }
    }
}

void unregister_cleanup(const std::string& path) {
    for (auto& e : gEntries) {
        if (e.used && e.owner == getpid() && path == e.path) {
            e.used = 0;
            return;
        }
    }
}

}  // namespace ptx::host
