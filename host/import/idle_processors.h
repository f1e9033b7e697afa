// How many processors stand idle at the moment: the ones this process may
// run on, less the tasks the kernel counts as running (this one among them).
// Threads of an import's own pay off only on idle processors: on a machine
// kept busy, each waits its turn behind other work, and so does the import.
#pragma once

#include <cstddef>

namespace ptx::host {

// 0 when every processor is busy; as if all were idle when the system does
// not tell.
std::size_t idle_processors();

}  // namespace ptx::host
