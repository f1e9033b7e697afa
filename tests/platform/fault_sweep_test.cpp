// Every platform call of a scenario fails in turn, once and for good: the
// scenario must never crash, never hand out wrong bytes as a success, and
// leave no DOS handle and no descriptor open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dos_handle_table.h"
#include "dos_services.h"
#include "fault_injector.h"
#include "open_file.h"
#include "removable_media.h"
#include "syscalls.h"
#include "temp_file.h"
#include "test_files.h"

namespace {

using namespace ptx::plat;
using ptx::test::TempDir;

// prepare sets up files before a fault is armed. run then has to cope with any platform call
// failing, so it tests a handle before use and undoes global settings itself.
struct Scenario {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    std::function<void(const TempDir&)> run;  // uses EXPECT for what must hold under faults
};

const std::string kContent = ptx::test::pattern(70000, 3);

void close_if_open(HFILE h) {
    if (h > 0) Int21_Close(static_cast<uint16_t>(h));
}

// Reads as the file manager does, checking each delivered block.
void read_through(uint16_t h) {
    // The test's own account of where the handle stands, advanced by delivered bytes and left
    // alone by failed reads.
    uint32_t pos = 0;
    std::vector<char> buf(1024);
    // 70000 bytes are 100 + 68 * 1024 + 268, so a pass without faults takes 70 reads and one more
    // that returns 0. The limit of 80 leaves room to repeat a block after a failure and ends the
    // loop when reads fail for good.
    for (int i = 0; i < 80; ++i) {
        const uint16_t count = i == 0 ? 100 : 1024;
        const DosResult r = Int21_Read(h, buf.data(), count);
        if (r.carry) {
            // After a failure the position must still be where it was.
            uint32_t now = 0;
            // This seek may itself be the call that fails; then there is no position to compare.
            if (!Int21_Lseek(h, 1, 0, &now).carry) {
                EXPECT_EQ(now, pos);
            }
            continue;
        }
        if (r.ax == 0) break;
        // Checked before substr, which throws if the start is past the end. A failed ASSERT leaves
        // this function alone, so the caller still closes the handle.
        ASSERT_LE(pos + r.ax, kContent.size());
        ASSERT_EQ(std::string(buf.data(), r.ax), kContent.substr(pos, r.ax))
            << "wrong bytes at " << pos;
        pos += r.ax;
    }
}

std::vector<Scenario> scenarios() {
    return {
        {"read", [](const TempDir& d) { ptx::test::write_file(d.file("in.txt"), kContent); },
         [](const TempDir& d) {
             OFSTRUCT of{};
             const HFILE h = OpenFile(d.file("in.txt").c_str(), &of, OF_READ);
             if (h > 0) read_through(static_cast<uint16_t>(h));
             close_if_open(h);
         }},
        {"removable reopen",
         [](const TempDir& d) {
             std::filesystem::create_directory(d.file("a"));
             ptx::test::write_file(d.file("a/in.txt"), kContent);
         },
         [](const TempDir& d) {
             // The mark outlives the opens, so it is cleared after the loop whether or not they
             // worked.
             mark_removable(d.file("a").c_str());
             for (int i = 0; i < 3; ++i) {
                 OFSTRUCT of{};
                 const HFILE h = OpenFile(d.file("a/in.txt").c_str(), &of, OF_PROMPT | OF_CANCEL);
                 if (h > 0) {
                     EXPECT_EQ(of.fFixedDisk, 0);
                     char buf[100];
                     Int21_Lseek(static_cast<uint16_t>(h), 0, 1124 * i, nullptr);
                     Int21_Read(static_cast<uint16_t>(h), buf, sizeof buf);
                 }
                 close_if_open(h);
             }
             mark_removable(nullptr);
         }},
        {"create and write",
         [](const TempDir& d) { ptx::test::write_file(d.file("out.txt"), "old"); },
         [](const TempDir& d) {
             OFSTRUCT of{};
             const HFILE h = OpenFile(d.file("out.txt").c_str(), &of,
                                      OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE);
             if (h > 0) {
                 const auto dh = static_cast<uint16_t>(h);
                 // Writes 3000 bytes, then cuts the file to 1000 with a write of nothing. Any step
                 // may fail, so no length is asserted, but a second open must be refused for as
                 // long as this handle is held.
                 Int21_Write(dh, kContent.data(), 3000);
                 Int21_Lseek(dh, 0, 1000, nullptr);
                 Int21_Write(dh, "", 0);
                 uint32_t end = 0;
                 Int21_Lseek(dh, 2, 0, &end);
                 const HFILE second = OpenFile(d.file("out.txt").c_str(), &of, OF_READ);
                 EXPECT_EQ(second, HFILE_ERROR) << "held exclusively";
                 close_if_open(second);
             }
             close_if_open(h);
         }},
        {"new file", [](const TempDir&) {},
         [](const TempDir& d) {
             OFSTRUCT of{};
             const HFILE h = OpenFile(d.file("new.txt").c_str(), &of, OF_CREATE);
             if (h == HFILE_ERROR) {
                 EXPECT_FALSE(std::filesystem::exists(d.file("new.txt")))
                     << "a failed create leaves no file";
             }
             close_if_open(h);
         }},
        {"missing with prompt", [](const TempDir&) {},
         [](const TempDir& d) {
             OFSTRUCT of{};
             close_if_open(OpenFile(d.file("none.txt").c_str(), &of, OF_PROMPT | OF_CANCEL));
         }},
        {"temp, rename, delete",
         [](const TempDir& d) { ptx::test::write_file(d.file("target"), "keep"); },
         [](const TempDir& d) {
             // Drive T stands for the temporary directory until the end of this scenario, where
             // both branches meet and it is unmapped.
             map_drive('T', d.path().c_str());
             char name[124];
             if (GetTempFileName('T' | TF_FORCEDRIVE, "abc", 0, name) == 0) {
                 EXPECT_EQ(name[0], 0);
             } else {
                 const std::string target = d.file("target");
                 const DosResult r = Int21_Rename(name, target.c_str());
                 EXPECT_TRUE(r.carry) << "the target exists";
                 EXPECT_EQ(ptx::test::read_file(target), "keep");
                 // A replacement that fails must leave the old target whole. Afterwards the
                 // temporary file is either moved or still there, so both names are deleted and
                 // the results ignored.
                 const DosResult rr = Int21_RenameReplace(name, target.c_str());
                 if (rr.carry) {
                     EXPECT_EQ(ptx::test::read_file(target), "keep");
                 }
                 Int21_Delete(target.c_str());
                 Int21_Delete(name);
             }
             map_drive('T', nullptr);
         }},
    };
}

std::vector<std::string> kinds() {
    std::vector<std::string> k;
    for (std::size_t i = 0; const char* n = syscall_name(i); ++i) k.emplace_back(n);
    // The prompt is a failure point outside the system call table, so the loop above does not list
    // it.
    k.emplace_back("prompt");
    return k;
}

// First runs a scenario with nothing armed to count its calls by kind, then runs it again for each
// counted call, once per value of persistent: 5 calls of a kind make 10 runs. A kind that the
// scenario does not call adds none.
TEST(FaultSweepTest, EveryCallFailsInTurnAndNothingIsLeftOpen) {
    std::size_t runs = 0;
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        std::vector<std::pair<std::string, uint32_t>> counts;
        {
            TempDir d;
            s.prepare(d);
            FaultInjector count({"", 0});
            s.run(d);
            for (const std::string& k : kinds()) counts.emplace_back(k, count.calls(k));
        }
        for (const auto& [kind, calls] : counts) {
            for (uint32_t nth = 1; nth <= calls; ++nth) {
                for (const bool persistent : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << kind << " #" << nth << (persistent ? " for good" : " once"));
                    // Each run gets a new directory, because a scenario changes its files. The
                    // descriptor baseline is taken after prepare, and the injector goes out of
                    // scope before the comparison, so the checks run without faults.
                    TempDir d;
                    s.prepare(d);
                    const int fds = ptx::test::open_fd_count();
                    {
                        FaultInjector faults({kind, nth, persistent, EIO});
                        s.run(d);
                    }
                    // Stops at the first leak, since a handle left open would spoil the checks of
                    // the runs after it.
                    ASSERT_EQ(dos_open_handle_count(), 0);
                    ASSERT_EQ(ptx::test::open_fd_count(), fds);
                    ++runs;
                }
            }
        }
    }
    // If the counting pass found no calls, the loops above would do nothing and the test would
    // pass without having tried a fault.
    EXPECT_GT(runs, 100u);
    RecordProperty("runs", static_cast<int>(runs));
}

}  // namespace
