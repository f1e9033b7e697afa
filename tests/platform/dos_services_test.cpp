/*
 * Drives the DOS file calls (open, read, write, seek, rename, delete) on real files in a temporary
 * directory and checks carry, the result in ax, the file position and the bytes on disk. The
 * fixture restores the system call table after each test and fails a test that left a DOS handle
 * open, so tests have to close what they open. Tests that replace a system call do so through that
 * table, with a plain function or a FaultInjector. The parameterized read tests run twice, with
 * and without a reader thread.
 */
#include "dos_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "dos_handle_table.h"
#include "fault_injector.h"
#include "open_file.h"
#include "read_thread.h"
#include "syscalls.h"
#include "test_files.h"

namespace {

using namespace ptx::plat;
using ptx::test::TempDir;

// Returns 0 after recording the failure, because an ASSERT cannot be used in a function that
// returns a value. No open file has handle 0, so later calls with it fail as an invalid handle
// instead of reaching another file.
uint16_t open_dos(const std::string& path, uint16_t style = OF_READWRITE) {
    OFSTRUCT of{};
    const HFILE h = OpenFile(path.c_str(), &of, style);
    EXPECT_GT(h, 0) << path << " error " << of.nErrCode;
    return h > 0 ? static_cast<uint16_t>(h) : 0;
}

// Seeks by 0 from the current position, which moves nothing and returns where the handle stands.
// If the call stored no position, the odd start value would come back and fail the caller's
// comparison.
uint32_t dos_tell(uint16_t h) {
    uint32_t pos = 0xDEADBEEF;
    EXPECT_FALSE(Int21_Lseek(h, 1, 0, &pos).carry);
    return pos;
}

class DosServicesTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ended the test early, so a replaced system call cannot carry over
    // into the next test.
    void TearDown() override {
        syscall_reset_all();
        EXPECT_EQ(dos_open_handle_count(), 0) << "a test left a handle open";
    }
    TempDir dir;
};

// The reads of a handle opened for reading, made directly and on a reader
// thread (read_thread.h): the same answers either way.
class DosServicesReads : public DosServicesTest, public testing::WithParamInterface<bool> {
protected:
    // The mode is set before the test body opens its handles, and TearDown switches it off again
    // so that it does not stay on for other tests.
    void SetUp() override { set_read_thread(GetParam()); }
    void TearDown() override {
        set_read_thread(false);
        DosServicesTest::TearDown();
    }
    bool onThread() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Reads, DosServicesReads, testing::Bool(),
                         [](const auto& info) { return info.param ? "OnAThread" : "Direct"; });

TEST_F(DosServicesTest, VersionIsDosThreeOrLater) { EXPECT_GE(Int21_GetVersion() & 0xFF, 3); }

// Opens one file until the table refuses; the numbers must run 5, 6, 7 and on without gaps, with
// one descriptor behind each handle.
TEST_F(DosServicesTest, HandlesStartAtFiveReuseTheLowestAndRunOutWithError4) {
    const std::string path = dir.file("f");
    ptx::test::write_file(path, "x");
    const int fdsBefore = ptx::test::open_fd_count();
    std::vector<uint16_t> handles;
    for (;;) {
        OFSTRUCT of{};
        const HFILE h = OpenFile(path.c_str(), &of, OF_READ);
        if (h == HFILE_ERROR) {
            EXPECT_EQ(of.nErrCode, DOSERR_TOO_MANY_OPEN);
            break;
        }
        handles.push_back(static_cast<uint16_t>(h));
        ASSERT_LT(handles.size(), 1000u);
    }
    ASSERT_GE(handles.size(), 20u);
    EXPECT_EQ(handles.front(), 5);
    for (std::size_t i = 1; i < handles.size(); ++i) EXPECT_EQ(handles[i], handles[i - 1] + 1);
    EXPECT_EQ(dos_open_handle_count(), handles.size());
    EXPECT_EQ(ptx::test::open_fd_count(), fdsBefore + static_cast<int>(handles.size()))
        << "the refused open kept no descriptor";
    // The table takes over the descriptor even when it has no room. The result 0 shows the
    // refusal, and the last descriptor count in this test shows that the duplicate was closed.
    EXPECT_EQ(dos_handle_adopt(dup(0), false, "stdin"), 0)
        << "a full table closes what it is given";

    // Handle 12 is closed before handle 8, so reuse in the order of closing would give 12 first.
    // Reuse of the lowest free number gives 8 and then 12.
    ASSERT_FALSE(Int21_Close(handles[7]).carry);
    ASSERT_FALSE(Int21_Close(handles[3]).carry);
    EXPECT_EQ(open_dos(path, OF_READ), handles[3]);
    EXPECT_EQ(open_dos(path, OF_READ), handles[7]);
    for (uint16_t h : handles) EXPECT_FALSE(Int21_Close(h).carry);
    EXPECT_EQ(ptx::test::open_fd_count(), fdsBefore);
}

TEST_F(DosServicesTest, HandlesThatAreNotOpenAreInvalid) {
    const uint16_t open = open_dos(dir.file("f"), OF_CREATE | OF_READWRITE);
    ASSERT_FALSE(Int21_Close(open).carry);
    char buf[4];
    uint32_t pos = 77;
    for (uint16_t h : {uint16_t(0), uint16_t(1), uint16_t(4), open, uint16_t(254), uint16_t(255),
                       uint16_t(0xFFFF)}) {
        SCOPED_TRACE(h);
        // Counts of 0 are included because a read or write of nothing must still look the handle
        // up and may not succeed as a no-op. The braces evaluate the calls from left to right,
        // with the close last.
        const DosResult results[] = {Int21_Read(h, buf, 4),      Int21_Read(h, buf, 0),
                                     Int21_Write(h, buf, 4),     Int21_Write(h, buf, 0),
                                     Int21_Lseek(h, 0, 0, &pos), Int21_Close(h)};
        for (const DosResult& r : results) {
            EXPECT_TRUE(r.carry);
            EXPECT_EQ(r.ax, DOSERR_INVALID_HANDLE);
        }
    }
    EXPECT_EQ(pos, 77u) << "a failed seek stores no position";
}

TEST_P(DosServicesReads, ReadsDeliverWhatIsLeftAndZeroAtTheEnd) {
    // A row gives the file size, the start position, the count asked for and the count expected.
    // With 1124 bytes and a start at 1000, 124 are left, so asking for 1024 gives 124. A start at
    // 5000 is past the end: the read gives 0 and the position stays 5000.
    struct Row {
        std::size_t size;
        uint32_t at;
        uint16_t count;
        uint16_t expect;
    } rows[] = {
        {0, 0, 1, 0},
        {0, 0, 0, 0},
        {1, 0, 1, 1},
        {1, 1, 1, 0},
        {1, 0, 1024, 1},
        {1124, 100, 1024, 1024},
        {1124, 1000, 1024, 124},
        {1124, 5000, 10, 0},
        {70000, 1, 65535, 65535},
        {70000, 69999, 65535, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.size << " bytes, " << r.count << " at " << r.at);
        const std::string path = dir.file("r");
        const std::string content = ptx::test::pattern(r.size);
        ptx::test::write_file(path, content);
        const uint16_t h = open_dos(path, OF_READ);
        ASSERT_FALSE(Int21_Lseek(h, 0, static_cast<int32_t>(r.at), nullptr).carry);
        std::vector<char> buf(r.count + 16, '\x5A');
        const DosResult res = Int21_Read(h, buf.data(), r.count);
        EXPECT_FALSE(res.carry);
        ASSERT_EQ(res.ax, r.expect);
        // min() keeps the start inside the string, since substr throws when it begins past the
        // end, as it would in the row that reads at 5000.
        EXPECT_EQ(std::string(buf.data(), r.expect),
                  content.substr(std::min<std::size_t>(r.at, r.size), r.expect));
        EXPECT_EQ(std::string(buf.data() + r.expect, 16), std::string(16, '\x5A'))
            << "written past the count";
        EXPECT_EQ(dos_tell(h), r.at + r.expect);
        Int21_Close(h);
    }
}

// In DOS a write of 0 bytes cuts or extends the file to the current position. At 3 the ten digits
// become "012"; at 20 the file grows to 20 bytes, of which the first ten are compared.
TEST_F(DosServicesTest, WriteOfNothingMakesThePositionTheEnd) {
    struct Row {
        uint32_t at;
        std::size_t expectSize;
    } rows[] = {{0, 0}, {1, 1}, {3, 3}, {10, 10}, {20, 20}};
    for (const Row& r : rows) {
        const std::string path = dir.file("w");
        ptx::test::write_file(path, "0123456789");
        const uint16_t h = open_dos(path);
        ASSERT_FALSE(Int21_Lseek(h, 0, static_cast<int32_t>(r.at), nullptr).carry);
        const DosResult res = Int21_Write(h, "", 0);
        EXPECT_FALSE(res.carry);
        EXPECT_EQ(res.ax, 0);
        Int21_Close(h);
        const std::string now = ptx::test::read_file(path);
        EXPECT_EQ(now.size(), r.expectSize) << "at " << r.at;
        EXPECT_EQ(now.substr(0, 10), std::string("0123456789").substr(0, r.expectSize));
    }
}

// The rows run in order on one handle, and each starts where the one before left it: 10, then +5
// gives 15, then -15 gives 0, and -1 from there is refused. From the end of 100 bytes, +50 gives
// 150, while -101 would give -1, so the position stays 150. Offset -1 from the start is taken as
// the unsigned 0xFFFFFFFF, and one more no longer fits in 32 bits.
TEST_F(DosServicesTest, SeeksByEveryMethodAndRefusesWhatDxAxCannotHold) {
    const std::string path = dir.file("s");
    ptx::test::write_file(path, std::string(100, 'a'));
    const uint16_t h = open_dos(path);
    struct Row {
        uint8_t method;
        int32_t offset;
        bool carry;
        uint32_t pos;  // after the call
    } rows[] = {
        {0, 10, false, 10},       {1, 5, false, 15},    {1, -15, false, 0},
        {1, -1, true, 0},         {2, 0, false, 100},   {2, -100, false, 0},
        {2, 50, false, 150},      {2, -101, true, 150}, {0, -1, false, 0xFFFFFFFF},
        {1, 1, true, 0xFFFFFFFF}, {0, 0, false, 0},     {3, 0, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.method) << " " << r.offset);
        uint32_t got = 12345;
        const DosResult res = Int21_Lseek(h, r.method, r.offset, &got);
        EXPECT_EQ(res.carry, r.carry);
        EXPECT_EQ(got, r.carry ? 12345u : r.pos);
        EXPECT_EQ(dos_tell(h), r.pos);
    }
    Int21_Close(h);
}

// The handle is valid here, so the error must be access denied and not invalid handle. Reading the
// file back shows that the refused write changed nothing.
TEST_F(DosServicesTest, AHandleRefusesTheDirectionItWasNotOpenedFor) {
    const std::string path = dir.file("d");
    ptx::test::write_file(path, "abc");
    char buf[3];
    const uint16_t ro = open_dos(path, OF_READ);
    const DosResult w = Int21_Write(ro, "x", 1);
    EXPECT_TRUE(w.carry);
    EXPECT_EQ(w.ax, DOSERR_ACCESS_DENIED);
    Int21_Close(ro);
    const uint16_t wo = open_dos(path, OF_WRITE);
    const DosResult r = Int21_Read(wo, buf, 3);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, DOSERR_ACCESS_DENIED);
    Int21_Close(wo);
    EXPECT_EQ(ptx::test::read_file(path), "abc");
}

// Disk full: the write system call takes `room` bytes in all, then ENOSPC.
std::size_t g_room = 0;
// A free function with a global counter, because the table holds a bare function pointer that can
// carry no state. With room 999 and a write of 1000, the first call takes 999 and the next one
// fails with ENOSPC.
ssize_t write_until_full(int fd, const void* buf, size_t count) {
    if (g_room == 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t n = ::write(fd, buf, std::min(count, g_room));
    if (n > 0) g_room -= static_cast<std::size_t>(n);
    return n;
}

// DOS signals a full disk by a short count with carry clear, so the caller has to compare ax with
// what it asked for. Even with no room at all the result is 0 written and no error.
TEST_F(DosServicesTest, AFullDiskWritesWhatFitsAndReportsNoError) {
    for (std::size_t room : {std::size_t(0), std::size_t(1), std::size_t(999)}) {
        const std::string path = dir.file("full");
        const uint16_t h = open_dos(path, OF_CREATE | OF_READWRITE);
        g_room = room;
        syscall_set("write", reinterpret_cast<void*>(&write_until_full));
        const std::string data = ptx::test::pattern(1000);
        const DosResult res = Int21_Write(h, data.data(), 1000);
        syscall_set("write", nullptr);
        EXPECT_FALSE(res.carry);
        EXPECT_EQ(res.ax, room);
        EXPECT_EQ(dos_tell(h), room);
        Int21_Close(h);
        EXPECT_EQ(ptx::test::read_file(path), data.substr(0, room));
    }
}

TEST_F(DosServicesTest, AFailedReadAheadConsumesNothing) {
    // Every read system call fails, once per DOS read. A DOS read delivers
    // its whole count or, at the end of the file only, fewer: one whose
    // fetch fails fails whole and leaves the position alone, even with bytes
    // already at hand, so the retry reads the same block. No byte is lost or
    // repeated, and no block comes short in the middle of the file.
    const std::string path = dir.file("big");
    const std::string content = ptx::test::pattern(200000);
    ptx::test::write_file(path, content);
    const uint16_t h = open_dos(path, OF_READ);
    std::string got;
    char buf[1024];
    int failedReads = 0;
    for (int block = 0;; ++block) {
        // 200000 bytes are 100 + 195 * 1024 + 220, so the last block has 220 bytes and the read
        // after it returns 0.
        const uint16_t want = block == 0 ? 100 : 1024;
        DosResult res;
        {
            // A new injector for each DOS read starts its count again, so the first system read
            // inside this call fails. A call served from bytes already at hand makes none and
            // succeeds. The injector is gone before the retry below, which therefore reaches the
            // file.
            FaultInjector faults({"read", 1, false, EIO});
            res = Int21_Read(h, buf, want);
        }
        if (res.carry) {
            ++failedReads;
            EXPECT_EQ(res.ax, DOSERR_READ_FAULT);
            EXPECT_EQ(dos_tell(h), got.size()) << "the failed read moved the position";
            res = Int21_Read(h, buf, want);
        }
        ASSERT_FALSE(res.carry);
        if (got.size() + want <= content.size()) {
            ASSERT_EQ(res.ax, want) << "a block came short in the middle of the file";
        }
        if (res.ax == 0) break;
        got.append(buf, res.ax);
        ASSERT_LT(block, 1000);
    }
    EXPECT_GT(failedReads, 0);
    EXPECT_EQ(got, content);
    Int21_Close(h);
}

namespace {
// read(2) that hands out at most 7 bytes a call, as a slow device may.
ssize_t read_in_dribbles(int fd, void* buf, size_t count) {
    return ::read(fd, buf, count < 7 ? count : 7);
}
}  // namespace

// A short count from the system is no sign of the end of the file. 5000 bytes are 100 + 4 * 1024 +
// 804, and at 7 bytes a call the first block alone needs 15 system reads.
TEST_P(DosServicesReads, ShortSystemReadsStillFillTheBlock) {
    const std::string path = dir.file("dribble");
    const std::string content = ptx::test::pattern(5000);
    ptx::test::write_file(path, content);
    const uint16_t h = open_dos(path, OF_READ);
    syscall_set("read", reinterpret_cast<void*>(&read_in_dribbles));
    std::string got;
    char buf[1024];
    for (;;) {
        const DosResult res = Int21_Read(h, buf, got.empty() ? 100 : 1024);
        ASSERT_FALSE(res.carry);
        if (res.ax == 0) break;
        if (got.size() + 1024 <= content.size()) {
            ASSERT_EQ(res.ax, got.empty() ? 100 : 1024);
        }
        got.append(buf, res.ax);
    }
    syscall_set("read", nullptr);
    EXPECT_EQ(got, content);
    Int21_Close(h);
}

TEST_P(DosServicesReads, ReadAheadBehavesAsPlainReadsWritesAndSeeks) {
    // Random programs of DOS calls against the same calls on a plain
    // descriptor: every result, every position and the final file agree.
    // A reader runs only on a handle opened for reading: on a thread the
    // programs read and seek only.
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const std::string ours = dir.file("ours"), model = dir.file("model");
        const std::string start =
            ptx::test::pattern(static_cast<std::size_t>(pick(0, 150000)), seed);
        ptx::test::write_file(ours, start);
        ptx::test::write_file(model, start);
        const uint16_t h = open_dos(ours, onThread() ? OF_READ : OF_READWRITE);
        const int fd = ::open(model.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        std::vector<char> a(65535), b(65535);
        for (int op = 0; op < 60; ++op) {
            SCOPED_TRACE(op);
            // Of ten kinds, five read, two seek, two write and one compares positions. On a thread
            // the write kinds fall through to the comparison.
            const int kind = pick(0, 9);
            if (kind <= 4) {
                const int sizes[] = {0, 1, 2, 100, 1024, pick(0, 65535)};
                const auto n = static_cast<uint16_t>(sizes[pick(0, 5)]);
                const DosResult r = Int21_Read(h, a.data(), n);
                const ssize_t m = ::read(fd, b.data(), n);
                ASSERT_FALSE(r.carry);
                ASSERT_EQ(r.ax, m);
                ASSERT_EQ(0, std::memcmp(a.data(), b.data(), static_cast<std::size_t>(m)));
            } else if (kind <= 6) {
                const auto method = static_cast<uint8_t>(pick(0, 2));
                // From the start an offset is not negative here, since DOS takes it as a large
                // unsigned number. From the other two bases it may point before the file, and then
                // it must be refused.
                const int32_t offset = pick(method == 0 ? 0 : -70000, 160000);
                uint32_t pos = 0;
                const DosResult r = Int21_Lseek(h, method, offset, &pos);
                const off_t cur = ::lseek(fd, 0, SEEK_CUR);
                // Asking for SEEK_END moves the model's own position. A refused seek therefore
                // puts it back to cur, as the DOS handle has not moved; an accepted one sets the
                // target anyway. With 50000 bytes, method 2 and -70000, the target is -20000 and
                // the call must fail.
                const off_t base = method == 0 ? 0 : method == 1 ? cur : ::lseek(fd, 0, SEEK_END);
                const off_t target = base + offset;
                if (target < 0) {
                    ASSERT_TRUE(r.carry);
                    ::lseek(fd, cur, SEEK_SET);
                } else {
                    ASSERT_FALSE(r.carry);
                    ASSERT_EQ(pos, ::lseek(fd, target, SEEK_SET));
                }
            } else if (kind <= 8 && !onThread()) {
                // About one write in four has 0 bytes. The model imitates it with ftruncate at its
                // position, as write(2) with no bytes leaves a file's length alone.
                const auto n = static_cast<uint16_t>(pick(0, 3) == 0 ? 0 : pick(1, 5000));
                const std::string data =
                    ptx::test::pattern(n, seed * 100 + static_cast<unsigned>(op));
                const DosResult r = Int21_Write(h, data.data(), n);
                ASSERT_FALSE(r.carry);
                ASSERT_EQ(r.ax, n);
                if (n == 0) {
                    ASSERT_EQ(0, ::ftruncate(fd, ::lseek(fd, 0, SEEK_CUR)));
                } else {
                    ASSERT_EQ(::write(fd, data.data(), n), n);
                }
            } else {
                ASSERT_EQ(dos_tell(h), ::lseek(fd, 0, SEEK_CUR));
            }
        }
        ASSERT_EQ(dos_tell(h), ::lseek(fd, 0, SEEK_CUR));
        Int21_Close(h);
        ::close(fd);
        ASSERT_EQ(ptx::test::read_file(ours), ptx::test::read_file(model));
    }
}

TEST_P(DosServicesReads, AWriteThroughOneHandleIsSeenByTheReadsOfAnother) {
    const std::string path = dir.file("two");
    ptx::test::write_file(path, std::string(5000, '.'));
    const uint16_t reader = open_dos(path, OF_READ), writer = open_dos(path);
    char buf[4] = {};
    ASSERT_EQ(Int21_Read(reader, buf, 2).ax, 2);  // the rest of the file is now read ahead
    ASSERT_FALSE(Int21_Lseek(writer, 0, 2, nullptr).carry);
    ASSERT_EQ(Int21_Write(writer, "XYZ", 3).ax, 3);
    // The reader stands at 2, where the other handle has just written, so it must get the new
    // bytes and not the old dots. It ends at 5.
    EXPECT_EQ(Int21_Read(reader, buf, 3).ax, 3);
    EXPECT_EQ(std::string(buf, 3), "XYZ") << "bytes read ahead before the write went stale";
    ASSERT_FALSE(Int21_Lseek(writer, 0, 4, nullptr).carry);
    ASSERT_EQ(Int21_Write(writer, "", 0).ax, 0);  // cut to 4 bytes
    EXPECT_EQ(Int21_Read(reader, buf, 3).ax, 0) << "the reader stands at 5, past the new end";
    EXPECT_EQ(dos_tell(reader), 5u);
    Int21_Close(reader);
    Int21_Close(writer);
}

TEST_F(DosServicesTest, RenameNeverReplacesButRenameReplaceDoesInOneStep) {
    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    ptx::test::write_file(a, "A");
    ptx::test::write_file(b, "B");
    DosResult r = Int21_Rename(a.c_str(), b.c_str());
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(ptx::test::read_file(a), "A");
    EXPECT_EQ(ptx::test::read_file(b), "B");

    EXPECT_FALSE(Int21_Rename(a.c_str(), c.c_str()).carry);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(ptx::test::read_file(c), "A");

    EXPECT_FALSE(Int21_RenameReplace(c.c_str(), b.c_str()).carry);
    EXPECT_FALSE(std::filesystem::exists(c));
    EXPECT_EQ(ptx::test::read_file(b), "A");

    // A missing target directory gives file not found, the same as a missing source: rename(2)
    // reports ENOENT for both, and the error table maps that to one code.
    struct Row {
        std::string from, to;
        uint16_t error;
    } failing[] = {
        {dir.file("missing"), dir.file("x"), DOSERR_FILE_NOT_FOUND},
        {b, dir.file("no/such/dir"), DOSERR_FILE_NOT_FOUND},
    };
    for (const Row& f : failing) {
        for (auto fn : {&Int21_Rename, &Int21_RenameReplace}) {
            r = fn(f.from.c_str(), f.to.c_str());
            EXPECT_TRUE(r.carry);
            EXPECT_EQ(r.ax, f.error) << f.from << " -> " << f.to;
        }
    }
    EXPECT_EQ(ptx::test::read_file(b), "A");
}

TEST_F(DosServicesTest, OemNamesMeetTheFilesThatAnsiNamesMade) {
    // "café.txt": é is 0xE9 in ANSI and 0x82 in OEM; both reach the same file.
    const std::string ansi = dir.file("caf\xE9.txt"), oem = dir.file("caf\x82.txt");
    // OpenFile takes ANSI names while the Int21 calls take OEM names. On disk the name is UTF-8,
    // so ANSI 0xE9 becomes C3 A9 and OEM 0x9C becomes C2 A3. In the literals the dot ends the hex
    // escape; a hex digit in its place would be read as part of it.
    const uint16_t h = open_dos(ansi, OF_CREATE);
    Int21_Close(h);
    EXPECT_TRUE(std::filesystem::exists(dir.file("caf\xC3\xA9.txt")));
    EXPECT_FALSE(Int21_Rename(oem.c_str(), dir.file("\x9C.txt").c_str()).carry);  // OEM £
    EXPECT_TRUE(std::filesystem::exists(dir.file("\xC2\xA3.txt")));
    EXPECT_FALSE(Int21_Delete(dir.file("\x9C.txt").c_str()).carry);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(DosServicesTest, DeleteAndNamesThatCannotBeTaken) {
    const std::string f = dir.file("gone");
    ptx::test::write_file(f, "x");
    EXPECT_FALSE(Int21_Delete(f.c_str()).carry);
    EXPECT_FALSE(std::filesystem::exists(f));
    const std::string unterminated(200, 'a');
    struct Row {
        const char* name;
        uint16_t error;
    } rows[] = {
        {f.c_str(), DOSERR_FILE_NOT_FOUND},
        {dir.path().c_str(), DOSERR_ACCESS_DENIED},
        {nullptr, DOSERR_PATH_NOT_FOUND},
        {unterminated.c_str(), DOSERR_PATH_NOT_FOUND},  // no zero within the name field
    };
    for (const Row& r : rows) {
        const DosResult res = Int21_Delete(r.name);
        EXPECT_TRUE(res.carry);
        EXPECT_EQ(res.ax, r.error) << (r.name ? r.name : "(null)");
        // Renaming the directory to a name inside itself is a different failure from deleting it,
        // so that row is tried with delete alone.
        if (r.error != DOSERR_ACCESS_DENIED) {
            EXPECT_EQ(Int21_Rename(r.name, dir.file("y").c_str()).ax, r.error);
        }
    }
}

}  // namespace
