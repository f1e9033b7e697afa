// LMEMSET and LMEMCPY over every placement inside a small guarded buffer:
// exactly the bytes asked for change, overlapping copies come out as if the
// source had been copied aside first.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "wfs.h"

namespace {

// Checks LMEMSET and LMEMCPY by building the expected bytes with std::memset and std::memcpy and
// comparing whole arrays, so that a stray write elsewhere in the buffer shows up too. The small
// cases walk the offsets and counts that fit in kSize bytes. The large one uses 65535, the most a
// 16-bit count can hold, between guard bytes.
constexpr std::size_t kSize = 40;

std::array<uint8_t, kSize> numbered() {
    std::array<uint8_t, kSize> a{};
    for (std::size_t i = 0; i < kSize; ++i) {
        // The values run from 0x40 to 0x67 without a repeat, so a byte taken from the wrong place
        // shows, and none equals the fill value 0xA5.
        a[i] = static_cast<uint8_t>(0x40 + i);
    }
    return a;
}

TEST(Memory, SetFillsExactlyTheRange) {
    for (std::size_t at = 0; at < kSize; ++at) {
        for (std::size_t n = 0; at + n <= kSize; ++n) {
            auto buf = numbered();
            auto want = buf;
            std::memset(want.data() + at, 0xA5, n);
            EXPECT_EQ(LMEMSET(buf.data() + at, 0xA5, static_cast<uint16_t>(n)), buf.data() + at);
            ASSERT_EQ(buf, want) << "at " << at << " count " << n;
        }
    }
}

TEST(Memory, CopyWithinOneBufferMatchesACopyThroughASideBuffer) {
    for (std::size_t from = 0; from < kSize; ++from) {
        for (std::size_t to = 0; to < kSize; ++to) {
            for (std::size_t n = 0; from + n <= kSize && to + n <= kSize; ++n) {
                auto buf = numbered();
                auto want = buf;
                std::array<uint8_t, kSize> side{};
                std::memcpy(side.data(), want.data() + from, n);
                std::memcpy(want.data() + to, side.data(), n);
                EXPECT_EQ(LMEMCPY(buf.data() + to, buf.data() + from, static_cast<uint16_t>(n)),
                          buf.data() + to);
                ASSERT_EQ(buf, want) << "from " << from << " to " << to << " count " << n;
            }
        }
    }
}

TEST(Memory, CopyBetweenBuffersAndTheFullCount) {
    // Two bytes longer than the source: one guard byte before and one behind the 65535 copied.
    std::vector<uint8_t> src(65535), dst(65537, 0xEE);
    for (std::size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<uint8_t>(i * 7);
    }
    LMEMCPY(dst.data() + 1, src.data(), 65535);
    EXPECT_EQ(dst.front(), 0xEE);
    EXPECT_EQ(dst.back(), 0xEE);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), dst.begin() + 1));
    LMEMSET(dst.data() + 1, 0, 65535);
    // 65535 zeros among 65537 bytes leave room for the two guards only.
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), 65535);
}

TEST(Memory, NullPointersTouchNothing) {
    uint8_t b[2] = {1, 2};
    EXPECT_EQ(LMEMSET(nullptr, 0, 10), nullptr);
    EXPECT_EQ(LMEMCPY(nullptr, b, 2), nullptr);
    EXPECT_EQ(LMEMCPY(b, nullptr, 2), b);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);
}

}  // namespace
