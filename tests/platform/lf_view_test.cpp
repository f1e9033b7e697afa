// The line-end view through the DOS services, on each of its expansions:
// every read size and every seek give the bytes of the file's CR LF twin at
// the same positions.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <tuple>

#include "dos_services.h"
#include "open_file.h"
#include "plaintx.h"
#include "read_thread.h"
#include "support/every_lf_expander.h"
#include "syscalls.h"
#include "test_files.h"

namespace {

using namespace ptx::plat;

// The file as the view reads it: each LF that no CR precedes becomes CR LF.
std::string twin(const std::string& file) {
    std::string out;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) out += '\r';
        out += file[i];
    }
    return out;
}

// Lines with LF, CR LF and lone CR line ends and runs of each.
std::string randomText(std::mt19937& rng, std::size_t length) {
    static const char* const pieces[] = {"a", "bc", " ", "\n", "\n", "\n\n", "\r\n", "\r", "\r\r\n", "x\n"};
    std::string s;
    while (s.size() < length) s += pieces[rng() % std::size(pieces)];
    return s;
}

// Each test runs on every expansion of the view, with the reads made
// directly and on a reader thread (read_thread.h).
class LfViewTest : public testing::TestWithParam<std::tuple<const LfExpander*, bool>> {
protected:
    void SetUp() override {
        const LfExpander& expander = *std::get<0>(GetParam());
        if (!expander.supported()) GTEST_SKIP() << expander.name << " is not supported here";
        using_.emplace(expander);
        set_read_thread(std::get<1>(GetParam()));
    }
    void TearDown() override {
        set_read_thread(false);
        using_.reset();
    }

private:
    std::optional<ptx::test::UsingLfExpander> using_;
};

struct ViewOn {
    ViewOn() { ptxplat_set_lf_view(1); }
    ~ViewOn() { ptxplat_set_lf_view(0); }
};

uint16_t openRead(const std::string& path) {
    OFSTRUCT of{};
    const HFILE h = OpenFile(path.c_str(), &of, OF_READ);
    EXPECT_GT(h, 0) << of.nErrCode;
    return static_cast<uint16_t>(h);
}

// Reads to the end, or until more than `limit` bytes came: a broken view
// that never reaches its end then fails the test instead of eating memory.
std::string readAll(uint16_t h, uint16_t piece, std::size_t limit) {
    std::string out;
    std::string buf(piece, '\0');
    for (;;) {
        const DosResult r = Int21_Read(h, buf.data(), piece);
        EXPECT_FALSE(r.carry);
        if (r.carry || r.ax == 0) return out;
        out.append(buf, 0, r.ax);
        if (out.size() > limit) {
            ADD_FAILURE() << "the view read on past " << limit << " bytes";
            return out;
        }
        if (r.ax < piece) {
            EXPECT_EQ(Int21_Read(h, buf.data(), piece).ax, 0) << "a short read is the end";
            return out;
        }
    }
}

TEST_P(LfViewTest, ReadsGiveTheCrLfTwinInPiecesOfEverySize) {
    ptx::test::TempDir dir;
    ViewOn on;
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        const std::string file = round == 0 ? std::string("\n") : randomText(rng, 1 + rng() % 300);
        const std::string path = dir.file("t.txt");
        ptx::test::write_file(path, file);
        for (uint16_t piece : {1, 2, 3, 7, 64, 100, 4096}) {
            const uint16_t h = openRead(path);
            EXPECT_EQ(readAll(h, piece, twin(file).size()), twin(file)) << "piece " << piece;
            uint32_t end = 0;
            EXPECT_FALSE(Int21_Lseek(h, 2, 0, &end).carry);
            EXPECT_EQ(end, twin(file).size());
            EXPECT_FALSE(Int21_Close(h).carry);
        }
    }
}

TEST_P(LfViewTest, ASeekToAnyViewPositionReadsOnFromThere) {
    ptx::test::TempDir dir;
    ViewOn on;
    std::mt19937 rng(5);
    // Longer than a few of the chunks a seek counts through.
    const std::string file = randomText(rng, 20000);
    const std::string view = twin(file);
    const std::string path = dir.file("t.txt");
    ptx::test::write_file(path, file);
    const uint16_t h = openRead(path);
    char buf[8];
    // Forward, backward, into the middle of a CR LF the view made, and past the end.
    for (int i = 0; i < 400; ++i) {
        const uint32_t target = i < 10 ? static_cast<uint32_t>(view.size() - 5 + i) : rng() % view.size();
        uint32_t reached = 0;
        ASSERT_FALSE(Int21_Lseek(h, 0, static_cast<int32_t>(target), &reached).carry);
        ASSERT_EQ(reached, target);
        const DosResult r = Int21_Read(h, buf, sizeof buf);
        ASSERT_FALSE(r.carry);
        EXPECT_EQ(std::string(buf, r.ax), target < view.size() ? view.substr(target, 8) : "") << target;
        uint32_t now = 0;
        ASSERT_FALSE(Int21_Lseek(h, 1, 0, &now).carry);
        EXPECT_EQ(now, target + r.ax);
    }
    EXPECT_FALSE(Int21_Close(h).carry);
}

TEST_P(LfViewTest, AFileOpenedAgainLandsOnTheSameByteOfTheView) {
    // Removable media: opened, placed, read a little and closed for every read.
    ptx::test::TempDir dir;
    ViewOn on;
    const std::string file = std::string(5000, '\n') + "end\n";
    const std::string path = dir.file("t.txt");
    ptx::test::write_file(path, file);
    std::string got;
    uint32_t pos = 0;
    for (;;) {
        const uint16_t h = openRead(path);
        uint32_t reached = 0;
        ASSERT_FALSE(Int21_Lseek(h, 0, static_cast<int32_t>(pos), &reached).carry);
        char buf[33];
        const DosResult r = Int21_Read(h, buf, sizeof buf);
        ASSERT_FALSE(r.carry);
        EXPECT_FALSE(Int21_Close(h).carry);
        got.append(buf, r.ax);
        pos += r.ax;
        if (r.ax < sizeof buf) break;
    }
    EXPECT_EQ(got, twin(file));
}

TEST_P(LfViewTest, AFailedReadConsumesNothingAndAWriteHandleHasNoView) {
    ptx::test::TempDir dir;
    ViewOn on;
    const std::string path = dir.file("t.txt");
    ptx::test::write_file(path, "a\nb\n");
    const uint16_t h = openRead(path);
    char buf[3];
    ASSERT_EQ(Int21_Read(h, buf, 2).ax, 2);  // "a\r", the LF owed
    uint32_t here = 0;
    ASSERT_FALSE(Int21_Lseek(h, 1, 0, &here).carry);  // stays, and nothing is read ahead now
    EXPECT_EQ(here, 2u);
    auto* const realRead = sys().read;
    sys().read = [](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_TRUE(Int21_Read(h, buf, 3).carry);
    sys().read = realRead;
    const DosResult r = Int21_Read(h, buf, 3);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(std::string(buf, r.ax), "\nb\r");
    EXPECT_FALSE(Int21_Close(h).carry);

    OFSTRUCT of{};
    const HFILE w = OpenFile(path.c_str(), &of, OF_READWRITE);
    ASSERT_GT(w, 0);
    char all[8];
    EXPECT_EQ(std::string(all, Int21_Read(static_cast<uint16_t>(w), all, sizeof all).ax), "a\nb\n");
    EXPECT_FALSE(Int21_Close(static_cast<uint16_t>(w)).carry);

    ptxplat_set_lf_view(0);
    const uint16_t off = openRead(path);
    EXPECT_EQ(std::string(all, Int21_Read(off, all, sizeof all).ax), "a\nb\n") << "off by default";
    EXPECT_FALSE(Int21_Close(off).carry);
}

INSTANTIATE_TEST_SUITE_P(LfExpanders, LfViewTest,
                         testing::Combine(testing::ValuesIn(ptx::test::allLfExpanders()), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)->name) +
                                    (std::get<1>(info.param) ? "OnAThread" : "Direct");
                         });

}  // namespace
