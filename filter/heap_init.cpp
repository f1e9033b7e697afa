// The module's start routine: runs once when the library is loaded, before
// any entry point can be called. Sets up the local heap with the size of the
// module definition and registers the module under its name, so that the
// options dialog finds its own template and strings.
#include "heap_init.h"

#include "local_heap.h"
#include "module_info.h"
#include "module_table.h"
#include "resources.h"

uint16_t HEAPINIT() {
    LocalInit(0, 0, ptx::filter::moduleHeapSize());
    char name[16];
    ptx::filter::moduleProperty("name", name, sizeof name);
    ptx::plat::register_module(name, &kPlaintxResources);
    return 0xFFFF;  // ready, whatever LocalInit reported
}

namespace {
// The platform runs HEAPINIT when it loads the library.
__attribute__((constructor)) void runHeapInitOnLoad() { HEAPINIT(); }
}  // namespace
