/*
 * Exercises a small heap of 16-bit near addresses through LocalInit, LocalAlloc, LocalFree and
 * LocalSize, judging it by return values and by the figures of local_heap_stats. The fixture sets
 * up a 10000-byte heap before each of its tests; these allocate until refused, free in varying
 * orders and compare the figures with those taken at the start. The heap is state of the whole
 * process, so a test outside the fixture has to call LocalInit itself before it allocates. The
 * last test needs no heap, as it looks only at how near addresses and host pointers map to each
 * other.
 */
#include "local_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "fault_injector.h"
#include "plaintx.h"

namespace {

using ptx::plat::local_heap_stats;
using ptx::plat::near_ptr;

// Eight import blocks take 8 * 1187 = 9496 bytes and leave 504 for the dialog's block and the
// heap's own bookkeeping. A ninth would bring the total to 10683, more than the heap has even
// without bookkeeping.
constexpr uint16_t kHeap = 10000;
constexpr uint16_t kImportState = 1187;  // what the filter allocates per import
constexpr uint16_t kImportSelect = 10;   // what its options dialog allocates

// Sits in the unnamed namespace, where lookup from inside googletest's templates does not find it,
// so the tests write ASSERT_TRUE(a == b) and not ASSERT_EQ(a, b).
bool operator==(const ptx::plat::LocalHeapStats& a, const ptx::plat::LocalHeapStats& b) {
    return a.size == b.size && a.freeBytes == b.freeBytes && a.usedBlocks == b.usedBlocks &&
           a.largestFree == b.largestFree;
}

class LocalHeapTest : public ::testing::Test {
protected:
    // A repeated LocalInit must drop the blocks an earlier test left allocated, as some tests here
    // end without freeing theirs.
    void SetUp() override { ASSERT_NE(LocalInit(0, 0, kHeap), 0); }
};

TEST_F(LocalHeapTest, EightImportsAndTheirDialogFitAndANinthDoesNot) {
    std::vector<uint16_t> blocks;
    for (int i = 0; i < 8; ++i) {
        const uint16_t b = LocalAlloc(LMEM_FIXED, kImportState);
        ASSERT_NE(b, 0) << "import " << i;
        blocks.push_back(b);
    }
    const uint16_t select = LocalAlloc(LMEM_FIXED, kImportSelect);
    EXPECT_NE(select, 0);
    // Refused with the dialog's block in place and, below, after it is freed too, so the imports
    // alone are what fills the heap.
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, kImportState), 0);
    EXPECT_EQ(LocalFree(select), 0);
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, kImportState), 0) << "a 10-byte hole holds no import";
}

TEST_F(LocalHeapTest, BlocksAreDisjointInsideTheHeapAndKeepTheirBytes) {
    std::mt19937 rng(7);
    std::vector<std::pair<uint16_t, uint16_t>> live;  // address, requested size
    // Runs until the heap refuses a request. A size of 0 can be drawn as well and must still yield
    // a block, or the loop would stop early.
    for (;;) {
        const auto size = static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 700)(rng));
        const uint16_t b = LocalAlloc(LMEM_ZEROINIT, size);
        if (b == 0) break;
        ASSERT_GE(LocalSize(b), size);
        ASSERT_TRUE(std::all_of(near_ptr(b), near_ptr(b) + size, [](uint8_t c) { return c == 0; }));
        // Each block is filled with its own number, counted from 1, so a later block that
        // overlapped it would show up as a foreign value in the pass below.
        std::fill(near_ptr(b), near_ptr(b) + size, static_cast<uint8_t>(live.size() + 1));
        live.emplace_back(b, size);
    }
    // Even if each request were the largest, 700 bytes, eleven would need 7700 of the 10000, so a
    // smaller count points to lost space.
    ASSERT_GT(live.size(), 10u);
    for (std::size_t i = 0; i < live.size(); ++i) {
        const auto [b, size] = live[i];
        EXPECT_GT(b, 0);
        // The sum is computed as int, so an address near the top of the 16-bit range cannot wrap
        // round and pass.
        EXPECT_LE(b + LocalSize(b), kHeap);
        for (uint16_t k = 0; k < size; ++k) {
            ASSERT_EQ(near_ptr(b)[k], static_cast<uint8_t>(i + 1))
                << "block " << i << " overwritten";
        }
    }
}

TEST_F(LocalHeapTest, EveryFreeOrderCoalescesBackToOneBlock) {
    const auto start = local_heap_stats();
    EXPECT_EQ(start.size, kHeap);
    EXPECT_EQ(start.usedBlocks, 0);
    EXPECT_EQ(start.largestFree, start.freeBytes) << "one free block";
    std::vector<int> order(5);
    // next_permutation goes through all 5! = 120 orders only if it starts from the sorted one,
    // which iota provides.
    std::iota(order.begin(), order.end(), 0);
    const uint16_t sizes[5] = {kImportState, kImportSelect, 1, 300, kImportState};
    do {
        uint16_t blocks[5];
        for (int i = 0; i < 5; ++i) ASSERT_NE(blocks[i] = LocalAlloc(0, sizes[i]), 0);
        for (int i : order) ASSERT_EQ(LocalFree(blocks[i]), 0);
        // Neighbours must merge whichever is freed first: a hole left unmerged would make
        // largestFree smaller than freeBytes.
        ASSERT_TRUE(local_heap_stats() == start);
    } while (std::next_permutation(order.begin(), order.end()));
    // Once coalesced, the whole heap serves one allocation again.
    const uint16_t all = LocalAlloc(0, start.largestFree);
    EXPECT_NE(all, 0);
    EXPECT_EQ(LocalAlloc(0, 1), 0);
}

TEST_F(LocalHeapTest, AddressesThatAreNoLiveBlockAreRefusedAndChangeNothing) {
    const uint16_t a = LocalAlloc(0, 100);
    const uint16_t b = LocalAlloc(0, 100);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_EQ(LocalFree(b), 0);
    const auto before = local_heap_stats();
    // In turn: the null address, two at the very bottom, one just before the live block a, one
    // inside it, the freed block b, the end of the heap and the highest 16-bit address.
    const uint16_t bogus[] = {
        0, 1, 2, static_cast<uint16_t>(a - 4), static_cast<uint16_t>(a + 2), b, kHeap, 0xFFFF};
    for (uint16_t near : bogus) {
        // LocalFree returns 0 for success and the address itself for a refusal, so for address 0
        // the two look alike and the result says nothing.
        if (near != 0) {
            EXPECT_EQ(LocalFree(near), near) << near;
        }
        EXPECT_EQ(LocalSize(near), 0) << near;
    }
    EXPECT_TRUE(local_heap_stats() == before);
    EXPECT_EQ(LocalSize(a), 100);
    EXPECT_EQ(LocalFree(a), 0);
    EXPECT_EQ(LocalFree(a), a) << "a second free is refused";
}

TEST_F(LocalHeapTest, InjectedFaultRefusesOneAllocation) {
    const auto start = local_heap_stats();
    {
        // Refuses the second LocalAlloc and lets the third through; the count of 3 below includes
        // the refused call.
        ptx::plat::FaultInjector faults({"LocalAlloc", 2, false});
        const uint16_t first = LocalAlloc(0, 10);
        EXPECT_NE(first, 0);
        EXPECT_EQ(LocalAlloc(0, 10), 0);
        const uint16_t third = LocalAlloc(0, 10);
        EXPECT_NE(third, 0);
        EXPECT_EQ(faults.calls("LocalAlloc"), 3u);
        LocalFree(first);
        LocalFree(third);
    }
    // With the two real blocks freed, equal figures show that the refused call took nothing from
    // the heap.
    EXPECT_TRUE(local_heap_stats() == start);
}

TEST_F(LocalHeapTest, TheHostSeesTheSameFigures) {
    const uint16_t b = LocalAlloc(0, 500);
    PtxHeapInfo info{};
    ptxplat_heap_info(&info);
    const auto s = local_heap_stats();
    EXPECT_EQ(info.size, s.size);
    EXPECT_EQ(info.freeBytes, s.freeBytes);
    EXPECT_EQ(info.usedBlocks, 1);
    EXPECT_EQ(info.largestFree, s.largestFree);
    ptxplat_heap_info(nullptr);
    LocalFree(b);
}

TEST(LocalInitTest, RangesAndSegments) {
    // The range 1..101 shrinks to 2..100, hence the size of 98. A range of four bytes is too small
    // to hold a heap.
    struct Row {
        uint16_t segment, start, end;
        bool ok;
        uint16_t size;
    } rows[] = {
        {0, 0, 10000, true, 10000}, {0, 1, 101, true, 98},  // start rounds up, end down
        {0, 100, 100, false, 0},    {0, 200, 100, false, 0},
        {0, 0, 4, false, 0},        {7, 0, 10000, false, 0},  // no other data segment
    };
    for (const Row& r : rows) {
        EXPECT_EQ(LocalInit(r.segment, r.start, r.end) != 0, r.ok) << r.start << ".." << r.end;
        // A refused LocalInit must also drop the heap the row before it set up: the size falls to
        // 0 and even a one-byte request fails.
        EXPECT_EQ(local_heap_stats().size, r.size);
        if (!r.ok) {
            EXPECT_EQ(LocalAlloc(0, 1), 0);
        }
    }
}

TEST(NearAddressTest, MapsBothWaysAndZeroIsNull) {
    EXPECT_EQ(near_ptr(0), nullptr);
    EXPECT_EQ(ptx::plat::near_addr(near_ptr(1234)), 1234);
    // A local variable lies outside the memory that near addresses cover, so it maps to 0 just as
    // null does.
    int outside = 0;
    EXPECT_EQ(ptx::plat::near_addr(&outside), 0);
    EXPECT_EQ(ptx::plat::near_addr(nullptr), 0);
}

}  // namespace
