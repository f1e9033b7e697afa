// The module's local heap: a real heap inside the module's own data segment,
// handing out 16-bit near addresses (never 0). Fixed blocks only.
#pragma once

#include <cstdint>

inline constexpr uint16_t LMEM_FIXED = 0x0000;
inline constexpr uint16_t LMEM_ZEROINIT = 0x0040;

// Sets up the heap in the data segment (segment 0 = the current one) between
// the start and end offsets. Returns non-zero on success.
uint16_t LocalInit(uint16_t segment, uint16_t start, uint16_t end);
uint16_t LocalAlloc(uint16_t flags, uint16_t bytes);  // near address, or 0
uint16_t LocalFree(uint16_t near);                    // 0 on success, else near
uint16_t LocalSize(uint16_t near);  // bytes of a live block; 0 when near is none

namespace ptx::plat {
// Near address <-> pointer into the data segment. near_ptr(0) is null.
uint8_t* near_ptr(uint16_t near);
uint16_t near_addr(const void* p);  // 0 when p is outside the segment

struct LocalHeapStats {
    uint16_t size = 0;
    uint16_t freeBytes = 0;
    uint16_t usedBlocks = 0;
    uint16_t largestFree = 0;
};
LocalHeapStats local_heap_stats();
}  // namespace ptx::plat
