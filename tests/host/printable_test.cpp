// Names in messages: every control character and every byte that is not
// UTF-8 escaped, everything else kept, and nothing a terminal acts on left.
#include <gtest/gtest.h>

#include <random>

#include "cli/printable.h"

namespace ptx::host {
namespace {

TEST(HostPrintable, EscapesWhatATerminalWouldActOn) {
    const struct {
        std::string in, out;
    } rows[] = {
        {"plain.txt", "plain.txt"},
        {"a\nb\rc\td\x1b[2Je", "a\\nb\\rc\\td\\e[2Je"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x7f\x01\x1f", "\\x7f\\x01\\x1f"},
        {"\xc2\x85\xc2\x9f\xc2\xa0", "\\xc2\\x85\\xc2\\x9f\xc2\xa0"},  // C1 escaped, NBSP kept
        {"\xe9t\xc3", "\\xe9t\\xc3"},                                   // stray and cut-short bytes
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                            // a surrogate
        {"\xf0\x9f\x98\x80 \xe2\x82\xac", "\xf0\x9f\x98\x80 \xe2\x82\xac"},
        {"\\already", "\\already"},
    };
    for (const auto& r : rows) EXPECT_EQ(printable(r.in), r.out) << r.out;
}

TEST(HostPrintable, NoByteATerminalActsOnSurvivesAnyInput) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string in(rng() % 40, '\0');
        for (char& c : in) c = static_cast<char>(rng());
        const std::string out = printable(in);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto c = static_cast<unsigned char>(out[i]);
            ASSERT_TRUE(c >= 0x20 && c != 0x7f) << round;
            if (c == 0xc2 && i + 1 < out.size()) {
                ASSERT_GE(static_cast<unsigned char>(out[i + 1]), 0xa0) << round;
            }
        }
        ASSERT_EQ(printable(out), out) << "printable text stays as it is";
    }
}

}  // namespace
}  // namespace ptx::host
