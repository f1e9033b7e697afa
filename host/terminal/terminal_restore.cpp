#include "terminal/terminal_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace ptx::host {

namespace {

// Every signal whose default ends the program, and that can be caught. Stop
// signals are left to curses, which leaves and re-enters its mode itself.
constexpr std::array kSignals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM,
                                 SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGABRT, SIGSEGV,
                                 SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS};

// What the handler needs, fixed before it can run: it may touch nothing
// else, and nothing that allocates.
struct State {
    int in = -1, out = -1;
    bool haveModes = false;
    termios modes{};
    char leave[512] = {};
    std::size_t leaveLength = 0;
    std::array<struct sigaction, kSignals.size()> previous{};
    std::array<bool, kSignals.size()> installed{};
};
State gState;
volatile sig_atomic_t gArmed = 0;

void restore_now() {
    if (gArmed == 0) return;
    gArmed = 0;
    for (std::size_t done = 0; done < gState.leaveLength;) {
        const ssize_t n = ::write(gState.out, gState.leave + done, gState.leaveLength - done);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (gState.haveModes) ::tcsetattr(gState.in, TCSANOW, &gState.modes);
}

void on_signal(int sig) {
    const int savedErrno = errno;
    restore_now();
    // Handed on: the handler from before runs (or the default acts) as soon
    // as this one returns and the signal is no longer blocked.
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (kSignals[i] == sig && gState.installed[i]) {
            ::sigaction(sig, &gState.previous[i], nullptr);
            gState.installed[i] = false;
        }
    }
    ::raise(sig);
    errno = savedErrno;
}

}  // namespace

TerminalRestore::TerminalRestore(int inFd, int outFd) {
    gState.in = inFd;
    gState.out = outFd;
    gState.haveModes = ::tcgetattr(inFd, &gState.modes) == 0;
    gState.leaveLength = 0;
}

void TerminalRestore::arm(const std::string& leave) {
    gState.leaveLength = std::min(leave.size(), sizeof gState.leave);
    std::memcpy(gState.leave, leave.data(), gState.leaveLength);
    gArmed = 1;
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigfillset(&sa.sa_mask);  // one restore, not one interrupted by another signal
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction before{};
        if (::sigaction(kSignals[i], nullptr, &before) != 0) continue;
        // An ignored signal ends nothing; leave it ignored.
        if (before.sa_handler == SIG_IGN && (before.sa_flags & SA_SIGINFO) == 0) continue;
        gState.previous[i] = before;
        gState.installed[i] = ::sigaction(kSignals[i], &sa, nullptr) == 0;
    }
}

TerminalRestore::~TerminalRestore() {
    gArmed = 0;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (!gState.installed[i]) continue;
        struct sigaction now{};
        // Put back what was there, unless someone has installed another since.
        if (::sigaction(kSignals[i], nullptr, &now) == 0 && now.sa_handler == on_signal) {
            ::sigaction(kSignals[i], &gState.previous[i], nullptr);
        }
        gState.installed[i] = false;
    }
}

}  // namespace ptx::host
