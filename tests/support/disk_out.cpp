/*
 * Puts a counting wrapper in the syscall table's "open" slot and hands opens it does not fail to
 * the saved function. The wrapper is a plain function without an object, so its state is global.
 */
#include "disk_out.h"

#include <sys/types.h>

#include <cerrno>

#include "syscalls.h"

namespace ptx::test {
namespace {

int g_opens = 0;
int g_from = 0;
bool g_forGood = false;
int (*g_inner)(const char*, int, mode_t) = nullptr;

int open_with_disk_out(const char* path, int flags, mode_t mode) {
    ++g_opens;
    // With nthOpen 2, the second open fails; forGood extends that to later ones.
    if (g_opens == g_from || (g_forGood && g_opens >= g_from)) {
        errno = ENOENT;
        return -1;
    }
    return g_inner(path, flags, mode);
}

}  // namespace

DiskOutHook::DiskOutHook(int nthOpen, bool forGood) {
    g_opens = 0;
    g_from = nthOpen;
    g_forGood = forGood;
    g_inner = plat::sys().open;
    plat::syscall_set("open", reinterpret_cast<void*>(&open_with_disk_out));
}

DiskOutHook::~DiskOutHook() { plat::syscall_set("open", reinterpret_cast<void*>(g_inner)); }

void DiskOutHook::restart() { g_opens = 0; }

}  // namespace ptx::test
