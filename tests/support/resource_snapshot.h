// What an import may hold while it runs and must give back when it ends: the
// module's local heap, the DOS handle table and the process's descriptors.
#pragma once

#include <cstdint>
#include <string>

namespace ptx::test {

struct ResourceSnapshot {
    uint16_t heapFree = 0;
    uint16_t heapBlocks = 0;
    uint16_t dosHandles = 0;
    int fds = 0;
};

ResourceSnapshot take_snapshot();

// What `after` holds beyond `before`; all zero when everything came back.
struct ResourceLeak {
    int blocks = 0;  // local heap blocks
    int bytes = 0;   // local heap bytes
    int handles = 0; // DOS handles
    int fds = 0;     // file descriptors
    bool any() const { return blocks || bytes || handles || fds; }
    std::string describe() const;
};

ResourceLeak leak_between(const ResourceSnapshot& before, const ResourceSnapshot& after);

}  // namespace ptx::test
