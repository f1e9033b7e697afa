/*
 * Hands every caller a reference to one shared mutex.
 */
#include "module_lock.h"

namespace ptx::plat {

std::recursive_mutex& module_lock() {
    // Built on first call, thread-safely, so static initialisation order cannot matter.
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace ptx::plat
