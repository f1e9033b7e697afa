// Files and directories that must not outlive a run that a signal ends
// (hidden temporary outputs, private links). Every signal whose default is
// to end the process removes them first, and then ends it as it would have.
// SIGPIPE and SIGXFSZ are ignored instead: a message that cannot be written
// or an output over the file size limit is an error of its own, never the
// end of the run.
#pragma once

#include <signal.h>

#include <string>

namespace ptx::host {

void install_interrupt_cleanup();

// Holds back every catchable signal for its lifetime: a path is made and
// registered, or removed and unregistered, inside one, so that no signal
// falls between the two.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void register_cleanup(const std::string& path, bool isDirectory);
void unregister_cleanup(const std::string& path);

}  // namespace ptx::host
