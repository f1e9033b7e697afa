// Every way the filter converts a block gives what the table gives, byte for
// byte up to the block's first zero and nothing after it, for blocks of every
// length and content, and touches nothing outside the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "block_conversion.h"
#include "code_page.h"
#include "scan_kernels.h"

namespace {

// The conversion as the zero-terminated service defines it.
std::vector<uint8_t> byTheTable(std::vector<uint8_t> block) {
    for (uint8_t& b : block) {
        if (b == 0) break;
        b = ptx::cp::kOemToAnsi[b];
    }
    return block;
}

TEST(BlockConversion, EveryKernelAgreesWithTheTableAndStaysInsideTheBlock) {
    std::mt19937 rng(42);
    constexpr std::size_t kGuard = 40;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t count = rng() % 1025;
        // Mostly text with some bytes above 127, now and then a zero.
        std::vector<uint8_t> block(count);
        const unsigned highShare = rng() % 4;  // 0: none, 3: many
        for (uint8_t& b : block) {
            const unsigned r = rng() % 100;
            b = r < highShare * 20 ? static_cast<uint8_t>(0x80 + rng() % 128) : static_cast<uint8_t>(1 + rng() % 127);
        }
        if (count > 0 && rng() % 3 == 0) block[rng() % count] = 0;
        const std::vector<uint8_t> expected = byTheTable(block);

        for (const ptx::filter::ScanKernel& kernel : ptx::filter::scanKernels()) {
            if (!kernel.supported()) continue;
            const ptx::filter::ScanKernel& was = ptx::filter::useScanKernel(kernel);
            std::vector<uint8_t> buf(kGuard + count + kGuard, 0x5A);
            for (std::size_t i = 0; i < kGuard; ++i) buf[i] = 0xA5;
            uint8_t* const at = buf.data() + kGuard;
            for (std::size_t i = 0; i < count; ++i) at[i] = block[i];
            const auto n = static_cast<uint16_t>(count);
            ptx::filter::convertBlock(at, n);
            ptx::filter::useScanKernel(was);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), at))
                << "round " << round << " count " << count << " kernel " << kernel.name;
            for (std::size_t i = 0; i < kGuard; ++i) {
                ASSERT_EQ(buf[i], 0xA5) << "wrote before the block";
                ASSERT_EQ(buf[kGuard + count + i], 0x5A) << "wrote past the block";
            }
        }
    }
}

}  // namespace
