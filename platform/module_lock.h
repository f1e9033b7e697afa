// The module's one lock. The module keeps its imports, its heap, its handle
// table and the installed user in data shared by every caller; each
// exported function that touches them holds this lock for the whole call, so
// calls from several threads run one after another. It is recursive: the
// host's dialog and prompt callbacks run inside a call, on the same thread,
// and may call the module again.
#pragma once

#include <mutex>

namespace ptx::plat {

std::recursive_mutex& module_lock();

// Held for the life of the object.
using ModuleCall = std::lock_guard<std::recursive_mutex>;

}  // namespace ptx::plat
