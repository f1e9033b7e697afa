/*
 * Reads four resource counters at one moment and subtracts two such readings, so a leak shows as a
 * positive number and a surplus returned as a negative one.
 */
#include "resource_snapshot.h"

#include <dirent.h>

#include "dos_handle_table.h"
#include "dos_services.h"
#include "local_heap.h"

namespace ptx::test {
namespace {

// Entries of /proc/self/fd, less the one the listing itself holds open.
int open_fd_count() {
    DIR* dir = ::opendir("/proc/self/fd");
    // If the listing cannot be opened in either snapshot, both hold -1 and their difference is
    // zero.
    if (!dir) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.') ++n;
    }
    ::closedir(dir);
    return n - 1;
}

}  // namespace

ResourceSnapshot take_snapshot() {
    const plat::LocalHeapStats heap = plat::local_heap_stats();
    ResourceSnapshot s;
    s.heapFree = heap.freeBytes;
    s.heapBlocks = heap.usedBlocks;
    s.dosHandles = plat::dos_open_handle_count();
    s.fds = open_fd_count();
    return s;
}

ResourceLeak leak_between(const ResourceSnapshot& before, const ResourceSnapshot& after) {
    ResourceLeak l;
    l.blocks = int(after.heapBlocks) - int(before.heapBlocks);
    // Turned round from the other three, because this counter holds free bytes: 5000 before and
    // 4900 after means 100 bytes still held.
    l.bytes = int(before.heapFree) - int(after.heapFree);
    l.handles = int(after.dosHandles) - int(before.dosHandles);
    l.fds = after.fds - before.fds;
    return l;
}

std::string ResourceLeak::describe() const {
    return "heap blocks " + std::to_string(blocks) + ", heap bytes " + std::to_string(bytes) +
           ", DOS handles " + std::to_string(handles) + ", descriptors " + std::to_string(fds);
}

}  // namespace ptx::test
