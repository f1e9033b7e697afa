// The marks of a string's line ends and of where its text differs from the
// file's bytes, held to a byte-by-byte reading of both.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "writers/string_marks.h"

namespace ptx::host {
namespace {

bool bit(const std::vector<uint64_t>& map, std::size_t i) { return (map[i / 64] >> (i % 64)) & 1; }

// Strings of every length around the 64-byte blocks the marks are found in,
// with the file's bytes ending anywhere in them, over buffers reused from
// longer strings (whose marks must not linger).
TEST(StringMarks, MarkEveryLineEndAndEveryDifferenceAndNothingElse) {
    std::mt19937 rng(3);
    StringMarks marks;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t n = round < 300 ? static_cast<std::size_t>(round) : rng() % 5000;
        std::vector<uint8_t> text(n), file(n);
        for (std::size_t i = 0; i < n; ++i) {
            text[i] = rng() % 5 == 0 ? '\r' : static_cast<uint8_t>(rng());
            file[i] = rng() % 9 == 0 ? static_cast<uint8_t>(rng()) : text[i];
        }
        const std::size_t known = rng() % 3 == 0 ? n : rng() % (n + 1);
        mark_string(text, std::span<const uint8_t>(file.data(), known), marks);
        const std::size_t words = (n + 63) / 64;
        ASSERT_GE(marks.returns.size(), words);
        ASSERT_GE(marks.differences.size(), words);
        for (std::size_t i = 0; i < 64 * words; ++i) {
            ASSERT_EQ(bit(marks.returns, i), i < n && text[i] == '\r') << "round " << round << ", byte " << i;
            ASSERT_EQ(bit(marks.differences, i), i < known && text[i] != file[i]) << "round " << round << ", byte " << i;
        }
    }
}

}  // namespace
}  // namespace ptx::host
