// Reads on a reader thread (read_thread.h) against the direct read-ahead
// and the file itself: the same bytes, positions and failures over random
// programs of reads and seeks, with read(2) failing and coming short now and
// then; each failure told once, at the read that reaches it; the fault
// injector sees the reader's calls; and no reader outlives its handle.
#include "read_thread.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "dos_handle_table.h"
#include "dos_services.h"
#include "fault_injector.h"
#include "open_file.h"
#include "plaintx.h"
#include "syscalls.h"
#include "test_files.h"

namespace {

using namespace ptx::plat;
using ptx::test::TempDir;

// read(2) that fails (EIO) on some calls and hands out less than asked on
// others, chosen from the call's number. The reader thread calls it too.
std::atomic<uint32_t> g_calls{0};
std::atomic<uint32_t> g_failOneIn{0};  // 0: no call fails
std::atomic<uint32_t> g_failed{0};

ssize_t read_failing_now_and_then(int fd, void* buf, size_t count) {
    const uint32_t n = g_calls.fetch_add(1) + 1;
    const uint32_t mix = n * 2654435761u;
    const uint32_t oneIn = g_failOneIn.load();
    if (oneIn != 0 && (mix >> 8) % oneIn == 0) {
        g_failed.fetch_add(1);
        errno = EIO;
        return -1;
    }
    if ((mix >> 20) % 4 == 0) count = count / 3 + 1;
    return ::read(fd, buf, count);
}

class ReadThreadTest : public testing::Test {
protected:
    void SetUp() override {
        g_calls = 0;
        g_failed = 0;
        g_failOneIn = 0;
        // Installed before any reader starts, put back after every handle
        // (and so every reader) is gone.
        syscall_set("read", reinterpret_cast<void*>(&read_failing_now_and_then));
    }
    void TearDown() override {
        set_read_thread(false);
        ptxplat_set_lf_view(0);
        syscall_reset_all();
        EXPECT_EQ(dos_open_handle_count(), 0) << "a test left a handle open";
    }
    TempDir dir;
};

uint16_t open_read(const std::string& path, bool onThread) {
    set_read_thread(onThread);
    OFSTRUCT of{};
    const HFILE h = OpenFile(path.c_str(), &of, OF_READ);
    set_read_thread(false);
    EXPECT_GT(h, 0) << path << " error " << of.nErrCode;
    return h > 0 ? static_cast<uint16_t>(h) : 0;
}

uint32_t dos_tell(uint16_t h) {
    uint32_t pos = 0xDEADBEEF;
    EXPECT_FALSE(Int21_Lseek(h, 1, 0, &pos).carry);
    return pos;
}

int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The file as the line-end view reads it: each LF that no CR precedes becomes CR LF.
std::string twin(const std::string& file) {
    std::string out;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) out += '\r';
        out += file[i];
    }
    return out;
}

std::string unix_text(std::mt19937& rng, std::size_t length) {
    static const char* const pieces[] = {"abc", "d", " ", "\n", "\n", "\n\n", "\r\n", "\r", "\r\r\n", "x\n", "\x1A"};
    std::string s;
    while (s.size() < length) s += pieces[rng() % std::size(pieces)];
    s.resize(length);
    return s;
}

// A read retried while it fails (the faults are transient), each failure
// checked to have consumed nothing.
DosResult read_until_done(uint16_t h, void* buf, uint16_t count, uint32_t pos, bool checkEachFailure) {
    for (int attempt = 0;; ++attempt) {
        const DosResult r = Int21_Read(h, buf, count);
        if (!r.carry || attempt == 50) return r;
        EXPECT_EQ(r.ax, DOSERR_READ_FAULT);
        if (checkEachFailure) {
            EXPECT_EQ(dos_tell(h), pos) << "a failed read moved the position";
        }
    }
}

// Random programs of reads (of every size a DOS read may ask) and seeks
// (by every method, also past the end), on a reader and on the direct
// read-ahead in step over the same file: every read gives the bytes of the
// file at the position, on both alike.
TEST_F(ReadThreadTest, ReadsAndSeeksGiveTheBytesOfTheDirectReadsDespiteFailedReads) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const std::vector<std::size_t> sizes = {0, 1, 100, 65535, 65536, 65537, 262144, 400000};
        const std::size_t size = seed <= sizes.size() ? sizes[seed - 1] : static_cast<std::size_t>(pick(0, 600000));
        const std::string content = ptx::test::pattern(size, seed);
        const std::string path = dir.file("f");
        ptx::test::write_file(path, content);
        g_failOneIn = seed % 3 == 0 ? 0 : static_cast<uint32_t>(pick(3, 40));
        const uint16_t threaded = open_read(path, true), direct = open_read(path, false);
        std::vector<char> a(65535), b(65535);
        uint32_t pos = 0;
        for (int op = 0; op < 80; ++op) {
            SCOPED_TRACE(op);
            const int kind = pick(0, 9);
            if (kind <= 6) {
                // Mostly the filter's pattern (runs of 1024), else any size.
                const int counts[] = {1024, 1024, 1024, 1, 2, 100, 65535, pick(0, 65535)};
                const auto n = static_cast<uint16_t>(counts[pick(0, 7)]);
                const int run = pick(1, 40);
                for (int i = 0; i < run; ++i) {
                    const DosResult r = read_until_done(threaded, a.data(), n, pos, pick(0, 3) == 0);
                    const DosResult d = read_until_done(direct, b.data(), n, pos, false);
                    ASSERT_FALSE(r.carry);
                    ASSERT_FALSE(d.carry);
                    const uint32_t expect = pos >= size ? 0 : static_cast<uint32_t>(std::min<std::size_t>(n, size - pos));
                    ASSERT_EQ(r.ax, expect);
                    ASSERT_EQ(d.ax, expect);
                    ASSERT_EQ(std::string(a.data(), r.ax), content.substr(std::min<std::size_t>(pos, size), r.ax));
                    ASSERT_EQ(std::string(b.data(), d.ax), std::string(a.data(), r.ax));
                    pos += r.ax;
                }
            } else if (kind <= 8) {
                const auto method = static_cast<uint8_t>(pick(0, 2));
                const int32_t offset = pick(method == 0 ? 0 : -70000, 200000);
                const int64_t base = method == 0 ? 0 : method == 1 ? pos : static_cast<int64_t>(size);
                uint32_t got = 0, gotDirect = 0;
                const DosResult r = Int21_Lseek(threaded, method, offset, &got);
                const DosResult d = Int21_Lseek(direct, method, offset, &gotDirect);
                ASSERT_EQ(r.carry, base + offset < 0);
                ASSERT_EQ(d.carry, r.carry);
                if (!r.carry) {
                    ASSERT_EQ(got, base + offset);
                    ASSERT_EQ(gotDirect, got);
                    pos = got;
                }
            } else {
                ASSERT_EQ(dos_tell(threaded), pos);
            }
        }
        EXPECT_FALSE(Int21_Close(threaded).carry);
        EXPECT_FALSE(Int21_Close(direct).carry);
    }
    EXPECT_GT(g_failed.load(), 100u) << "the faults were too few to tell";
}

// Read from start to end as the filter reads (100 bytes, then 1024 at a
// time): each failed system read fails exactly one DOS read, which consumed
// nothing; every block but the last is whole, and no byte is lost or
// repeated. The last part of the file reached a stopped reader, or the
// reader stopped at a failure, so the direct reads take over as well.
TEST_F(ReadThreadTest, EachFailedSystemReadFailsOneDosReadAndLosesNoByte) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, std::size_t{300000},
                                   std::size_t{1} << 20}) {
        for (const bool onThread : {true, false}) {
            SCOPED_TRACE(testing::Message() << size << (onThread ? " on a thread" : " direct"));
            const std::string content = ptx::test::pattern(size, 9);
            const std::string path = dir.file("seq");
            ptx::test::write_file(path, content);
            g_calls = 0;
            g_failed = 0;
            g_failOneIn = 5;
            const uint16_t h = open_read(path, onThread);
            std::string got;
            std::vector<char> buf(1024);
            uint32_t failedReads = 0;
            for (;;) {
                const uint16_t want = got.empty() ? 100 : 1024;
                const DosResult r = Int21_Read(h, buf.data(), want);
                if (r.carry) {
                    ASSERT_EQ(r.ax, DOSERR_READ_FAULT);
                    ASSERT_LT(++failedReads, 10000u);
                    continue;
                }
                if (r.ax == 0) break;
                if (got.size() + want <= size) {
                    ASSERT_EQ(r.ax, want) << "a block came short in the middle of the file";
                }
                got.append(buf.data(), r.ax);
            }
            EXPECT_EQ(dos_tell(h), size);
            EXPECT_FALSE(Int21_Close(h).carry);
            EXPECT_TRUE(got == content) << "the bytes read differ from the file's";
            EXPECT_EQ(failedReads, g_failed.load()) << "a failure was swallowed or told twice";
            if (size >= 300000) {
                EXPECT_GT(failedReads, 0u);
            }
        }
    }
}

// The line-end view made on the reader: random reads and seeks over a Unix
// text (lone LFs, CR LF, lone CRs, Ctrl-Z) give the bytes of its CR LF twin
// at the view position, and the end of the view is the twin's.
TEST_F(ReadThreadTest, TheViewOnAThreadReadsAsTheCrLfTwinDespiteFailedReads) {
    ptxplat_set_lf_view(1);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const std::vector<std::size_t> sizes = {0, 1, 65536, 65537, 131072};
        const std::size_t size = seed <= sizes.size() ? sizes[seed - 1] : static_cast<std::size_t>(pick(1, 400000));
        const std::string file = seed == 2 ? std::string("\n") : unix_text(rng, size);
        const std::string view = twin(file);
        const std::string path = dir.file("v.txt");
        ptx::test::write_file(path, file);
        g_failOneIn = seed % 4 == 0 ? 0 : static_cast<uint32_t>(pick(3, 30));
        const uint16_t h = open_read(path, true);
        std::vector<char> buf(65535);
        uint32_t pos = 0;
        for (int op = 0; op < 60; ++op) {
            SCOPED_TRACE(op);
            const int kind = pick(0, 9);
            if (kind <= 6) {
                const int counts[] = {1024, 1024, 1, 2, 3, 100, 65535, pick(0, 65535)};
                const auto n = static_cast<uint16_t>(counts[pick(0, 7)]);
                const int run = pick(1, 30);
                for (int i = 0; i < run; ++i) {
                    const DosResult r = read_until_done(h, buf.data(), n, pos, pick(0, 3) == 0);
                    ASSERT_FALSE(r.carry);
                    const uint32_t expect =
                        pos >= view.size() ? 0 : static_cast<uint32_t>(std::min<std::size_t>(n, view.size() - pos));
                    ASSERT_EQ(r.ax, expect);
                    ASSERT_EQ(std::string(buf.data(), r.ax), view.substr(std::min<std::size_t>(pos, view.size()), r.ax));
                    pos += r.ax;
                }
            } else if (kind <= 8) {
                const auto method = static_cast<uint8_t>(pick(0, 2));
                const int32_t offset = pick(method == 0 ? 0 : -70000, 100000);
                const int64_t base = method == 0 ? 0 : method == 1 ? pos : static_cast<int64_t>(view.size());
                uint32_t got = 0;
                // A seek counts lone LFs through the file, a long way at
                // times: the faults are for the reads.
                const uint32_t faults = g_failOneIn.exchange(0);
                const DosResult r = Int21_Lseek(h, method, offset, &got);
                g_failOneIn = faults;
                ASSERT_EQ(r.carry, base + offset < 0);
                if (!r.carry) {
                    ASSERT_EQ(got, base + offset);
                    pos = got;
                }
            } else {
                ASSERT_EQ(dos_tell(h), pos);
            }
        }
        EXPECT_FALSE(Int21_Close(h).carry);
    }
}

// The reader's calls go through the table: an injector armed over the
// handle's life counts them and fails the one planned, which one DOS read
// reports.
TEST_F(ReadThreadTest, TheFaultInjectorSeesTheReadersCalls) {
    syscall_reset_all();
    const std::string content = ptx::test::pattern(300000, 4);
    const std::string path = dir.file("inj");
    ptx::test::write_file(path, content);
    FaultInjector faults({"read", 3, false, EIO});
    const uint16_t h = open_read(path, true);
    std::string got;
    std::vector<char> buf(1024);
    int failedReads = 0;
    for (;;) {
        const DosResult r = Int21_Read(h, buf.data(), 1024);
        if (r.carry) {
            ASSERT_EQ(r.ax, DOSERR_READ_FAULT);
            ASSERT_LT(++failedReads, 10);
            continue;
        }
        if (r.ax == 0) break;
        got.append(buf.data(), r.ax);
    }
    EXPECT_FALSE(Int21_Close(h).carry);
    EXPECT_EQ(failedReads, 1);
    EXPECT_EQ(faults.failures(), 1u);
    EXPECT_GE(faults.calls("read"), content.size() / ReaderThread::kChunkBytes);
    EXPECT_TRUE(got == content);
}

// A handle closed in the middle of a large file, its reader waiting for
// room in the ring: the close stops the reader, and the handle's next file
// (the same slot) reads from its own start.
TEST_F(ReadThreadTest, AReaderStopsWithItsHandle) {
    // Threads counted against those of the moment: a sanitizer's runtime
    // may start one of its own with the first thread.
    const std::string big = dir.file("big"), small = dir.file("small");
    ptx::test::write_file(big, ptx::test::pattern(4 << 20, 1));
    ptx::test::write_file(small, "small file");
    for (const bool view : {false, true}) {
        ptxplat_set_lf_view(view ? 1 : 0);
        const int before = thread_count();
        const uint16_t h = open_read(big, true);
        char buf[100];
        ASSERT_EQ(Int21_Read(h, buf, sizeof buf).ax, sizeof buf);
        const int reading = thread_count();
        EXPECT_GT(reading, before) << "no reader runs";
        EXPECT_FALSE(Int21_Close(h).carry);
        EXPECT_EQ(thread_count(), reading - 1) << "a reader outlived its handle";
        const uint16_t again = open_read(small, true);
        EXPECT_EQ(again, h);
        const DosResult r = Int21_Read(again, buf, sizeof buf);
        EXPECT_EQ(std::string(buf, r.ax), "small file");
        EXPECT_FALSE(Int21_Close(again).carry);
        EXPECT_EQ(thread_count(), reading - 1);
    }
}

}  // namespace
