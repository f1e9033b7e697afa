/*
 * Keeps a fixed table of paths and, when an ending signal arrives, deletes the paths this process
 * registered before the process ends. register_cleanup fills a free slot and unregister_cleanup
 * frees it; on_signal walks the same table through remove_all, then hands over to the earlier
 * handler or the default action. Table changes belong inside a SignalsHeld, and
 * install_interrupt_cleanup must have run for the table to have any effect.
 */
#include "import/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace ptx::host {

namespace {

// A fixed table, so that the signal handler touches no allocator.
struct Entry {
    // Zero marks a free slot, so the zeroed table starts out empty.
    volatile sig_atomic_t used;
    bool isDirectory;
    // A forked child inherits the table; the process id keeps it from deleting its parent's files.
    pid_t owner;
    char path[4096];
};
std::array<Entry, 16> gEntries{};

// What each signal did before; a handler found there (a sanitizer's, for a
// fault) is called after the cleanup.
std::array<struct sigaction, 65> gPrevious{};

void remove_all() {
    const pid_t self = getpid();
    for (auto& e : gEntries) {
        if (e.used && e.owner == self && !e.isDirectory) ::unlink(e.path);
    }
    // Directories go second, since rmdir removes only empty ones.
    for (auto& e : gEntries) {
        if (e.used && e.owner == self && e.isDirectory) ::rmdir(e.path);
    }
}

void on_signal(int sig, siginfo_t* info, void* context) {
    const int saved = errno;
    remove_all();
    const struct sigaction& before = gPrevious[static_cast<std::size_t>(sig)];
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
        before.sa_sigaction(sig, info, context);
    } else if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
    } else {
        // The handler's mask blocks sig, so the raise stays pending until the handler returns; the
        // default action then ends the process, and its parent sees the real signal.
        signal(sig, SIG_DFL);
        raise(sig);
    }
    errno = saved;
}

}  // namespace

// To be called once: a second call would record on_signal as its own predecessor, and it would
// call itself without end.
void install_interrupt_cleanup() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int sig : {SIGPIPE, SIGXFSZ}) sigaction(sig, &ignore, nullptr);

    struct sigaction sa{};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO;
    sigfillset(&sa.sa_mask);
    // The signals whose default is to end the process. The faults (SIGSEGV
    // and its kind) end it where it faulted: the handler runs once and the
    // fault then recurs with the default action.
    static const int kEnding[] = {SIGHUP,  SIGINT,    SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGXCPU, SIGVTALRM, SIGPROF,   SIGIO,   SIGPWR,  SIGSTKFLT,
                                  SIGABRT, SIGBUS,    SIGFPE,    SIGILL,  SIGSEGV, SIGSYS,  SIGTRAP};
    for (int sig : kEnding) {
        struct sigaction old{};
        // A signal the parent had ignored, as nohup does with SIGHUP, stays ignored.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        gPrevious[static_cast<std::size_t>(sig)] = old;
        struct sigaction mine = sa;
        if (sig == SIGABRT || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGSEGV || sig == SIGSYS ||
            sig == SIGTRAP) {
            mine.sa_flags |= SA_RESETHAND;
        }
        sigaction(sig, &mine, nullptr);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < static_cast<int>(gPrevious.size()); ++sig) {
        struct sigaction old{};
        // Real-time signals are taken over only from the default action; an existing handler keeps
        // its signal.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        gPrevious[static_cast<std::size_t>(sig)] = old;
        sigaction(sig, &sa, nullptr);
    }
}

SignalsHeld::SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    // Saving the old mask lets these objects nest: the inner one restores a mask that still
    // blocks.
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void register_cleanup(const std::string& path, bool isDirectory) {
    if (path.size() >= sizeof(Entry::path)) return;
    for (auto& e : gEntries) {
        if (!e.used) {
            std::memcpy(e.path, path.c_str(), path.size() + 1);
            e.isDirectory = isDirectory;
            e.owner = getpid();
            // Set last, so that an entry in use has its path, kind and owner complete.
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
