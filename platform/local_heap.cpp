// The local heap: first-fit over a chain of blocks laid end to end inside the
// data segment, each behind a 4-byte header (total size, then a tag telling
// used from free). Addresses handed out are even offsets past the header, so
// never 0 even for a heap that starts at offset 0. Every check of an address
// walks the chain from its start, so a stray or forged address is recognised
// as none rather than trusted.
#include "local_heap.h"

#include <cstddef>
#include <cstring>

#include "fault_points.h"

namespace ptx::plat {
namespace {

constexpr uint32_t kSegmentSize = 64 * 1024;
constexpr uint32_t kHeader = 4;
constexpr uint32_t kMinPayload = 2;
constexpr uint16_t kUsed = 0xA55A;
constexpr uint16_t kFree = 0x5AA5;

alignas(16) uint8_t g_segment[kSegmentSize];

struct Heap {
    uint32_t start = 0;  // first header
    uint32_t end = 0;    // one past the last byte; 0 = no heap
};
Heap g_heap;

struct Block {
    uint32_t at = 0;    // offset of the header
    uint32_t size = 0;  // header included
    bool used = false;
};

uint16_t load16(uint32_t at) {
    uint16_t v;
    std::memcpy(&v, g_segment + at, sizeof v);
    return v;
}

void store16(uint32_t at, uint16_t v) { std::memcpy(g_segment + at, &v, sizeof v); }

void write_block(uint32_t at, uint32_t size, bool used) {
    store16(at, static_cast<uint16_t>(size));
    store16(at + 2, used ? kUsed : kFree);
}

// The block at `at`, or false when the chain is broken there (a program
// wrote over a header): the walk stops rather than stray.
bool read_block(uint32_t at, Block* b) {
    if (at + kHeader > g_heap.end) return false;
    const uint32_t size = load16(at);
    const uint16_t tag = load16(at + 2);
    if ((tag != kUsed && tag != kFree) || size < kHeader + kMinPayload || (size & 1) != 0 ||
        at + size > g_heap.end) {
        return false;
    }
    *b = Block{at, size, tag == kUsed};
    return true;
}

// Calls f(block, previous) for each block in order; stops when f returns true.
template <typename F>
bool walk(F f) {
    Block prev{};
    bool havePrev = false;
    for (uint32_t at = g_heap.start; at < g_heap.end;) {
        Block b;
        if (!read_block(at, &b)) return false;
        if (f(b, havePrev ? &prev : nullptr)) return true;
        prev = b;
        havePrev = true;
        at += b.size;
    }
    return false;
}

bool find_used(uint16_t near, Block* found, Block* prevFree) {
    if (g_heap.end == 0 || near < g_heap.start + kHeader) return false;
    return walk([&](const Block& b, const Block* prev) {
               if (b.at + kHeader != near) return b.at + kHeader > near;  // past it: not a block
               if (!b.used) return true;
               *found = b;
               *prevFree = (prev != nullptr && !prev->used) ? *prev : Block{};
               return true;
           }) &&
           found->size != 0;
}

}  // namespace

uint8_t* near_ptr(uint16_t near) { return near == 0 ? nullptr : g_segment + near; }

uint16_t near_addr(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    if (b <= g_segment || b >= g_segment + kSegmentSize) return 0;
    return static_cast<uint16_t>(b - g_segment);
}

LocalHeapStats local_heap_stats() {
    LocalHeapStats s;
    if (g_heap.end == 0) return s;
    s.size = static_cast<uint16_t>(g_heap.end - g_heap.start);
    walk([&](const Block& b, const Block*) {
        const auto payload = static_cast<uint16_t>(b.size - kHeader);
        if (b.used) {
            ++s.usedBlocks;
        } else {
            s.freeBytes = static_cast<uint16_t>(s.freeBytes + payload);
            if (payload > s.largestFree) s.largestFree = payload;
        }
        return false;
    });
    return s;
}

}  // namespace ptx::plat

using namespace ptx::plat;

uint16_t LocalInit(uint16_t segment, uint16_t start, uint16_t end) {
    if (segment != 0) return 0;  // the module has one data segment only
    const uint32_t first = (start + 1u) & ~1u;
    const uint32_t last = end & ~1u;
    if (last <= first || last - first < kHeader + kMinPayload || last - first > 0xFFFE) {
        g_heap = Heap{};
        return 0;
    }
    g_heap = Heap{first, last};
    write_block(first, last - first, false);
    return 1;
}

uint16_t LocalAlloc(uint16_t flags, uint16_t bytes) {
    if (g_heap.end == 0 || fault_hit("LocalAlloc")) return 0;
    uint32_t payload = (static_cast<uint32_t>(bytes) + 1u) & ~1u;
    if (payload < kMinPayload) payload = kMinPayload;
    const uint32_t need = payload + kHeader;
    Block fit{};
    walk([&](const Block& b, const Block*) {
        if (b.used || b.size < need) return false;
        fit = b;
        return true;
    });
    if (fit.size == 0) return 0;
    if (fit.size - need >= kHeader + kMinPayload) {
        write_block(fit.at + need, fit.size - need, false);
        fit.size = need;
    }
    write_block(fit.at, fit.size, true);
    const uint32_t user = fit.at + kHeader;
    if (flags & LMEM_ZEROINIT) std::memset(g_segment + user, 0, fit.size - kHeader);
    return static_cast<uint16_t>(user);
}

uint16_t LocalFree(uint16_t near) {
    Block b{}, prev{};
    if (!find_used(near, &b, &prev)) return near;
    uint32_t at = b.at;
    uint32_t size = b.size;
    Block next;
    if (read_block(at + size, &next) && !next.used) size += next.size;
    if (prev.size != 0) {
        at = prev.at;
        size += prev.size;
    }
    write_block(at, size, false);
    return 0;
}

uint16_t LocalSize(uint16_t near) {
    Block b{}, prev{};
    if (!find_used(near, &b, &prev)) return 0;
    return static_cast<uint16_t>(b.size - kHeader);
}
