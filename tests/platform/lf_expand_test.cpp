// Each wide expansion of the line-end view against the portable one, over
// random bytes rich in LF, CR and CR LF: at every start offset and read
// size, the same view bytes, the same bytes used, the same state left, and
// nothing written past the view bytes.
#include "lf_expand.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/every_lf_expander.h"

namespace {

using namespace ptx::plat;

std::vector<uint8_t> randomBytes(std::mt19937& rng, std::size_t length) {
    // Runs of each line end and of plain bytes, and bytes one bit from them.
    static const std::vector<std::vector<uint8_t>> pieces = {
        {'\n'},       {'\n', '\n'}, {'\r'},     {'\r', '\n'}, {'\r', '\r', '\n'},
        {'\n', '\r'}, {'a'},        {'b', 'c'}, {0x8A},       {0x8D},
        {0x0B},       {0x00},       {0xFF},
    };
    std::vector<uint8_t> bytes;
    while (bytes.size() < length) {
        const auto& p = rng() % 4 == 0 ? std::vector<uint8_t>(1 + rng() % 40, 'x')
                                       : pieces[rng() % pieces.size()];
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    bytes.resize(length);
    return bytes;
}

class LfExpandTest : public ptx::test::EveryLfExpander {};

TEST_P(LfExpandTest, MatchesThePortableExpansionAtEveryOffsetAndSize) {
    const LfExpander& wide = *GetParam();
    std::mt19937 rng(17);
    constexpr uint8_t kUnwritten = 0xEE;
    for (int round = 0; round < 12; ++round) {
        const std::vector<uint8_t> file = randomBytes(rng, 200 + rng() % 300);
        for (std::size_t offset = 0; offset < 64; ++offset) {
            const std::size_t avail = file.size() - offset;
            const bool afterCr = offset > 0 ? file[offset - 1] == '\r' : (round & 1) != 0;
            const uint8_t* raw = file.data() + offset;
            for (std::size_t room = 0; room <= 2 * avail + 1; room += 1 + room / 64) {
                std::vector<uint8_t> want(room + 64, kUnwritten);
                std::vector<uint8_t> got(room + 64, kUnwritten);
                const LfExpanded w = lf_expand_portable(raw, avail, want.data(), room, afterCr);
                const LfExpanded g = wide.expand(raw, avail, got.data(), room, afterCr);
                SCOPED_TRACE("round " + std::to_string(round) + " offset " +
                             std::to_string(offset) + " room " + std::to_string(room));
                ASSERT_EQ(g.taken, w.taken);
                ASSERT_EQ(g.written, w.written);
                ASSERT_EQ(g.afterCr, w.afterCr);
                ASSERT_EQ(g.half, w.half);
                ASSERT_EQ(got, want) << "the view bytes, and nothing after them";
            }
            for (std::size_t n = 0; n <= avail; n += 1 + n / 16) {
                ASSERT_EQ(wide.lone_count(raw, n, afterCr), lf_lone_count_portable(raw, n, afterCr))
                    << "offset " << offset << " n " << n;
            }
        }
    }
}

// Long texts, where the wide forms take their widest steps: runs of lone LFs
// longer than a step, lines longer than one, and rooms that end anywhere.
// Read through in rooms of every size, as the view reads a file, each call
// must leave exactly what the portable one leaves.
TEST_P(LfExpandTest, MatchesThePortableExpansionOverLongTextsReadInPieces) {
    const LfExpander& wide = *GetParam();
    std::mt19937 rng(29);
    constexpr uint8_t kUnwritten = 0xEE;
    for (int round = 0; round < 6; ++round) {
        std::vector<uint8_t> file = randomBytes(rng, 3000 + rng() % 6000);
        // A run of lone LFs and a line longer than two steps.
        const std::size_t at = rng() % (file.size() - 300);
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), 70 + rng() % 70, '\n');
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at + 150), 130, 'y');
        for (const std::size_t room :
             {1, 2, 31, 33, 64, 100, 159, 160, 161, 255, 1024, 4000, 20000}) {
            std::size_t i = 0;
            bool afterCr = (round & 1) != 0;
            while (i < file.size()) {
                const std::size_t avail = file.size() - i;
                std::vector<uint8_t> want(room + 64, kUnwritten);
                std::vector<uint8_t> got(room + 64, kUnwritten);
                const LfExpanded w =
                    lf_expand_portable(file.data() + i, avail, want.data(), room, afterCr);
                const LfExpanded g = wide.expand(file.data() + i, avail, got.data(), room, afterCr);
                SCOPED_TRACE("round " + std::to_string(round) + " room " + std::to_string(room) +
                             " at " + std::to_string(i));
                ASSERT_EQ(g.taken, w.taken);
                ASSERT_EQ(g.written, w.written);
                ASSERT_EQ(g.afterCr, w.afterCr);
                ASSERT_EQ(g.half, w.half);
                ASSERT_EQ(got, want) << "the view bytes, and nothing after them";
                // The view goes on after a half-made CR LF with the LF owed.
                i += w.taken;
                afterCr = w.half ? false : w.afterCr;
            }
        }
        ASSERT_EQ(wide.lone_count(file.data(), file.size(), false),
                  lf_lone_count_portable(file.data(), file.size(), false));
    }
}

// Every room, from none to more than the whole view, over texts with a lone
// LF at every byte, with lines longer than a step, and with mixed line
// ends: wherever the room ends (inside a step, on a CR whose LF does not
// fit, on a step's edge, a few bytes past the wide steps' reach), the same
// view bytes, the same bytes used, the same state, and nothing written past
// the view bytes.
TEST_P(LfExpandTest, MatchesThePortableExpansionForEveryRoom) {
    const LfExpander& wide = *GetParam();
    std::mt19937 rng(41);
    constexpr uint8_t kUnwritten = 0xEE;
    for (int round = 0; round < 8; ++round) {
        std::vector<uint8_t> file = randomBytes(rng, 600 + rng() % 300);
        if (round % 4 == 1) std::fill_n(file.begin(), 300, '\n');
        if (round % 4 == 2) std::fill_n(file.begin() + 50, 300, 'z');
        const bool afterCr = (round & 1) != 0;
        for (std::size_t room = 0; room <= 2 * file.size() + 1; ++room) {
            std::vector<uint8_t> want(room + 64, kUnwritten);
            std::vector<uint8_t> got(room + 64, kUnwritten);
            const LfExpanded w = lf_expand_portable(file.data(), file.size(), want.data(), room, afterCr);
            const LfExpanded g = wide.expand(file.data(), file.size(), got.data(), room, afterCr);
            SCOPED_TRACE("round " + std::to_string(round) + " room " + std::to_string(room));
            ASSERT_EQ(g.taken, w.taken);
            ASSERT_EQ(g.written, w.written);
            ASSERT_EQ(g.afterCr, w.afterCr);
            ASSERT_EQ(g.half, w.half);
            ASSERT_EQ(got, want) << "the view bytes, and nothing after them";
        }
    }
}

TEST(LfExpandPortableTest, MakesCrLfOfEachLoneLfAndStopsWhereTheRoomEnds) {
    struct Case {
        std::string file;
        bool afterCr;
        std::size_t room;
        std::string view;
        std::size_t taken;
        bool afterCrLeft;
        bool half;
    };
    const Case cases[] = {
        {"a\nb", false, 10, "a\r\nb", 3, false, false},
        {"\n", true, 10, "\n", 1, false, false},            // the CR came before these bytes
        {"a\r\n\r", false, 10, "a\r\n\r", 4, true, false},  // CR LF and a lone CR stay
        {"a\nb", false, 2, "a\r", 2, false, true},          // the LF owed
        {"a\nb", false, 1, "a", 1, false, false},           // the LF not reached
        {"ab\r", false, 3, "ab\r", 3, true, false},
        {"", true, 5, "", 0, true, false},
    };
    for (const Case& c : cases) {
        std::string out(c.room, '\0');
        const auto* raw = reinterpret_cast<const uint8_t*>(c.file.data());
        const LfExpanded e = lf_expand_portable(
            raw, c.file.size(), reinterpret_cast<uint8_t*>(out.data()), c.room, c.afterCr);
        SCOPED_TRACE(testing::PrintToString(c.file) + " room " + std::to_string(c.room));
        EXPECT_EQ(out.substr(0, e.written), c.view);
        EXPECT_EQ(e.taken, c.taken);
        EXPECT_EQ(e.afterCr, c.afterCrLeft);
        EXPECT_EQ(e.half, c.half);
    }
}

PTX_ON_EVERY_LF_EXPANDER(LfExpandTest);

}  // namespace
