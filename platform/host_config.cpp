// The platform-configuration exports of the module (plaintx.h).
#include "code_page.h"
#include "dos_handle_table.h"
#include "lf_view.h"
#include "local_heap.h"
#include "module_lock.h"
#include "plaintx.h"
#include "read_thread.h"
#include "removable_media.h"

// Each holds the module's lock: a host may configure from any thread.

extern "C" int ptxplat_mark_removable(const char* dir) {
    // A named local lives to the end of the function, so the return expression is still evaluated
    // under the lock; an unnamed temporary would be gone at the semicolon.
    const ptx::plat::ModuleCall call(ptx::plat::module_lock());
    return ptx::plat::mark_removable(dir) ? 0 : -1;
}

extern "C" void ptxplat_heap_info(PtxHeapInfo* info) {
    // With a null info nothing is written and the lock is not taken.
    if (info == nullptr) return;
    const ptx::plat::ModuleCall call(ptx::plat::module_lock());
    // One call fills a local copy, so the four figures copied out below come from the same look at
    // the heap.
    const ptx::plat::LocalHeapStats s = ptx::plat::local_heap_stats();
    info->size = s.size;
    info->freeBytes = s.freeBytes;
    info->usedBlocks = s.usedBlocks;
    info->largestFree = s.largestFree;
}

// The count is exact only while the lock is held: another thread may open or close a handle before
// the host reads it.
extern "C" uint16_t ptxplat_open_handles(void) {
    const ptx::plat::ModuleCall call(ptx::plat::module_lock());
    return ptx::plat::dos_open_handle_count();
}

extern "C" int ptxplat_set_code_pages(uint16_t oem, uint16_t ansi) {
    const ptx::plat::ModuleCall call(ptx::plat::module_lock());
    return ptx::plat::set_code_pages(oem, ansi) ? 0 : PTXPLAT_UNKNOWN_CODE_PAGES;
}

extern "C" void ptxplat_set_lf_view(int on) {
    const ptx::plat::ModuleCall call(ptx::plat::module_lock());
    // Any nonzero value turns the view on, so 2 or -1 counts as 1 does.
    ptx::plat::set_lf_view(on != 0);
}

extern "C" void ptxplat_set_read_thread(int on) {
    const ptx::plat::ModuleCall call(ptx::plat::module_lock());
    ptx::plat::set_read_thread(on != 0);
}
