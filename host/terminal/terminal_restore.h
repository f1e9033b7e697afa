// Puts the terminal back as the program found it on every way out while the
// dialog has it in curses mode. A normal return and an exception leave
// through TerminalScreen's destructor; a signal that ends the program goes
// through a handler that restores the terminal's modes and leaves the
// alternate screen, then hands the signal on to whatever handled it before
// (the removal of temporary files, or the default end of the program).
#pragma once

#include <string>

namespace ptx::host {

class TerminalRestore {
public:
    // Records the terminal's modes as they are now, before curses changes them.
    TerminalRestore(int inFd, int outFd);
    ~TerminalRestore();
    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;

    // From now on a signal restores the modes and writes `leave` (the
    // terminal's own sequences for leaving curses mode) first.
    void arm(const std::string& leave);
};

}  // namespace ptx::host
