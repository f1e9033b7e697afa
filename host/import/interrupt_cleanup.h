// Files and directories that must not outlive an interrupted run (temporary
// outputs, private links). On SIGINT, SIGTERM or SIGHUP they are removed and
// the signal then ends the process as usual.
#pragma once

#include <string>

namespace ptx::host {

void install_interrupt_cleanup();
void register_cleanup(const std::string& path, bool isDirectory);
void unregister_cleanup(const std::string& path);

}  // namespace ptx::host
