// The DOS primitives: statuses, counts and positions as DOS reports them.
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

#include "dos_services.h"
#include "open_file.h"
#include "syscalls.h"
#include "wfs.h"
#include "wfs_test_support.h"

using namespace wfs_test;

namespace {

// Calls the DOS_ functions directly on handles from OpenFile, compares status, count and position
// with tables, and reads the file back where its content matters. The Primitives fixture keeps one
// file and one handle: open() rewrites the file and stores the handle, and TearDown closes it
// unless handle_ is 0. A test that closes the handle itself therefore has to clear handle_. Output
// variables start from odd values such as 0xBEEF, so that one left untouched differs from one set
// to zero.
constexpr uint16_t kNotAHandle = 0x7FF0;

class Primitives : public ::testing::Test {
protected:
    void SetUp() override { reset_platform(); }
    void TearDown() override {
        if (handle_ != 0) {
            DOS_CLOSE(handle_);
        }
        reset_platform();
    }

    // A DOS handle on a file holding content, opened for reading and writing.
    uint16_t open(const Bytes& content, const std::string& name = "f.bin") {
        path_ = dir_.file(name);
        write_file(path_, content);
        OFSTRUCT of{};
        // Read and write access together let one handle serve the read, write and seek tests.
        const HFILE h = OpenFile(path_.c_str(), &of, OF_READWRITE);
        // Looked at while still signed: the cast below would turn the failure value -1 into
        // 0xFFFF, which looks like a handle.
        EXPECT_GT(h, 0) << "nErrCode " << of.nErrCode;
        handle_ = static_cast<uint16_t>(h);
        return handle_;
    }

    TempDir dir_;
    std::string path_;
    uint16_t handle_ = 0;
};

TEST_F(Primitives, ReadReportsBytesAndEndOfFile) {
    struct Row {
        std::size_t size;
        uint32_t at;
        uint16_t count;
        uint16_t status;
        uint16_t got;
    };
    // In these rows 98 goes with nothing delivered, whatever the reason, and a short piece is
    // status 0. Reading 4 bytes at 8 of 10 gives 2, so a caller has to look at the count as well.
    const Row rows[] = {
        {10, 0, 4, 0, 4},    // inside the file
        {10, 8, 4, 0, 2},    // the last, short piece is still a success
        {10, 10, 4, 98, 0},  // at the end
        {10, 50, 4, 98, 0},  // beyond the end
        {10, 3, 0, 98, 0},   // nothing asked: nothing delivered
        {0, 0, 1, 98, 0},    // an empty file
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "size " << r.size << " at " << r.at << " count " << r.count);
        const Bytes content = pattern(r.size);
        const uint16_t h = open(content);
        // Method 0 counts from the start of the file, and the seek to 50 in a 10-byte file has to
        // succeed for its row to make sense.
        ASSERT_EQ(DOS_LSEEK(h, static_cast<int32_t>(r.at), 0, nullptr), 0);
        Bytes buf(r.count + 8, 0xEE);
        uint16_t got = 0xBEEF;
        EXPECT_EQ(DOS_READ(h, buf.data(), r.count, &got), r.status);
        EXPECT_EQ(got, r.got);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + r.got, content.begin() + r.at));
        EXPECT_TRUE(std::all_of(buf.begin() + r.got, buf.end(), [](uint8_t b) { return b == 0xEE; }))
            << "written past what was read";
        DOS_CLOSE(h);
        // Keeps TearDown from closing the same number a second time, when it might already belong
        // to another file.
        handle_ = 0;
    }
}

TEST_F(Primitives, WriteOfNothingSetsLengthToPosition) {
    struct Row {
        uint32_t at;
        std::size_t length;
    };
    // On a 10-byte file the four positions cut it, empty it, leave it alone and extend it.
    for (const Row r : {Row{4, 4}, Row{0, 0}, Row{10, 10}, Row{25, 25}}) {
        SCOPED_TRACE(r.at);
        const Bytes content = pattern(10);
        const uint16_t h = open(content);
        ASSERT_EQ(DOS_LSEEK(h, static_cast<int32_t>(r.at), 0, nullptr), 0);
        uint16_t put = 0xBEEF;
        EXPECT_EQ(DOS_WRITE(h, "", 0, &put), 0);
        EXPECT_EQ(put, 0);
        DOS_CLOSE(h);
        handle_ = 0;
        const Bytes after = *read_file(path_);
        ASSERT_EQ(after.size(), r.length);
        // What both lengths share must be unchanged and the rest zero. For 25, kept is 10 and the
        // other 15 bytes are checked for zero; for 4, kept is 4 and no bytes are left to check.
        const std::size_t kept = std::min<std::size_t>(r.length, content.size());
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + kept, content.begin()));
        EXPECT_TRUE(std::all_of(after.begin() + kept, after.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(Primitives, SeekReportsNewPositionAndLeavesItAloneOnFailure) {
    struct Row {
        int32_t offset;
        uint16_t method;
        bool ok;
        uint32_t pos;
    };
    // Rows start from position 5 in a file of 10. Method 1 counts from there, so -3 gives 2 and -6
    // would give -1, which is refused. Method 2 counts from the end, so -4 gives 6 and -11 is
    // refused.
    const Row rows[] = {
        {7, 0, true, 7},      {1000, 0, true, 1000},  // beyond the end is allowed
        {-3, 1, true, 2},     {0, 2, true, 10},       {-4, 2, true, 6},
        {-11, 2, false, 0},   {-6, 1, false, 0},      // before the start
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.offset << " method " << r.method);
        const uint16_t h = open(pattern(10));
        ASSERT_EQ(DOS_LSEEK(h, 5, 0, nullptr), 0);
        uint32_t pos = 0xCAFEF00D;
        const uint16_t status = DOS_LSEEK(h, r.offset, r.method, &pos);
        if (r.ok) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(pos, r.pos);
        } else {
            EXPECT_NE(status, 0);
            // 98 and 99 are what a read at the end and a short write return, so a refused seek
            // needs a different number.
            EXPECT_NE(status, 98);
            EXPECT_NE(status, 99);
            EXPECT_EQ(pos, 0xCAFEF00Du);
        }
        DOS_CLOSE(h);
        handle_ = 0;
    }
}

TEST_F(Primitives, HandleThatIsNotOpenIsRefusedWithInvalidHandle) {
    uint8_t buf[4] = {1, 2, 3, 4};
    uint16_t n = 0xBEEF;
    EXPECT_EQ(DOS_READ(kNotAHandle, buf, 4, &n), ptx::plat::DOSERR_INVALID_HANDLE);
    EXPECT_EQ(n, 0);
    n = 0xBEEF;
    EXPECT_EQ(DOS_WRITE(kNotAHandle, buf, 4, &n), ptx::plat::DOSERR_INVALID_HANDLE);
    EXPECT_EQ(n, 0);
    // Unlike the counts above, which a refusal sets to 0, the position is left as the caller had
    // it.
    uint32_t pos = 77;
    EXPECT_EQ(DOS_LSEEK(kNotAHandle, 0, 0, &pos), ptx::plat::DOSERR_INVALID_HANDLE);
    EXPECT_EQ(pos, 77u);
    EXPECT_EQ(DOS_CLOSE(kNotAHandle), ptx::plat::DOSERR_INVALID_HANDLE);
    EXPECT_EQ(DOS_CLOSE(0), ptx::plat::DOSERR_INVALID_HANDLE);

    const uint16_t h = open(pattern(3));
    EXPECT_EQ(DOS_CLOSE(h), 0);
    handle_ = 0;
    EXPECT_EQ(DOS_CLOSE(h), ptx::plat::DOSERR_INVALID_HANDLE) << "closed twice";
}

TEST_F(Primitives, NullArgumentsAreRefusedOrIgnoredNeverFollowed) {
    const uint16_t h = open(pattern(10));
    uint16_t n = 0xBEEF;
    EXPECT_EQ(DOS_READ(h, nullptr, 5, &n), WFS_ERR_BAD_BUFFER);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(DOS_WRITE(h, nullptr, 5, &n), WFS_ERR_BAD_BUFFER);
    EXPECT_EQ(handle_position(h), 0u) << "nothing moved";
    // The reverse case: the buffer is valid and the place for the count is null, so the call does
    // its work and reports the status alone.
    uint8_t buf[4];
    EXPECT_EQ(DOS_READ(h, buf, 4, nullptr), 0);
    // Offset 0 by method 2 goes to the end. The position is asked for separately afterwards, which
    // shows that the seek took place without an output pointer.
    EXPECT_EQ(DOS_LSEEK(h, 0, 2, nullptr), 0);
    EXPECT_EQ(handle_position(h), 10u);
    EXPECT_EQ(DOS_DELETE(nullptr), ptx::plat::DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(DOS_RENAME(nullptr, "x"), ptx::plat::DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(DOS_REPLACE("x", nullptr), ptx::plat::DOSERR_PATH_NOT_FOUND);
}

// A disk that fills up: the first write call takes `room` bytes, the next
// fails for want of space.
TEST_F(Primitives, FullDiskIsShortWriteWithTheBytesWritten) {
    // Nothing, a part, and all but one of the 100 bytes fit. The 99 here is a byte count and only
    // happens to equal the status expected below.
    for (const size_t room : {size_t{0}, size_t{3}, size_t{99}}) {
        SCOPED_TRACE(room);
        const uint16_t h = open({});
        {
            // Its block ends before the handle is closed and the file measured, so neither runs
            // with the limited disk.
            const FullDisk disk(room);
            const Bytes data = pattern(100);
            uint16_t put = 0xBEEF;
            EXPECT_EQ(DOS_WRITE(h, data.data(), 100, &put), 99);
            EXPECT_EQ(put, room);
        }
        DOS_CLOSE(h);
        handle_ = 0;
        EXPECT_EQ(read_file(path_)->size(), room);
    }
}

TEST_F(Primitives, DeleteRenameAndReplace) {
    const std::string a = dir_.file("a"), b = dir_.file("b"), missing = dir_.file("none");
    const std::string nodir = dir_.file("none/b");
    const Bytes ca = pattern(5, 1), cb = pattern(7, 2);
    // Different lengths and contents tell which of the two files a name leads to after a rename or
    // replace.
    auto reset = [&] {
        write_file(a, ca);
        write_file(b, cb);
    };

    reset();
    EXPECT_EQ(DOS_DELETE(a.c_str()), 0);
    EXPECT_FALSE(file_exists(a));
    EXPECT_EQ(DOS_DELETE(a.c_str()), ptx::plat::DOSERR_FILE_NOT_FOUND);
    // DOS numbers 2, file not found, and 3, path not found, are both accepted for a missing
    // directory.
    const uint16_t noDirStatus = DOS_DELETE(nodir.c_str());
    EXPECT_TRUE(noDirStatus == 2 || noDirStatus == 3) << noDirStatus;

    reset();
    // The target exists, so the call has to fail with both files intact; DOS_REPLACE below is the
    // one that overwrites.
    EXPECT_NE(DOS_RENAME(a.c_str(), b.c_str()), 0) << "rename never replaces";
    EXPECT_EQ(read_file(a), ca);
    EXPECT_EQ(read_file(b), cb);
    EXPECT_EQ(DOS_RENAME(missing.c_str(), dir_.file("c").c_str()), ptx::plat::DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(DOS_RENAME(a.c_str(), dir_.file("c").c_str()), 0);
    EXPECT_EQ(read_file(dir_.file("c")), ca);
    EXPECT_FALSE(file_exists(a));

    reset();
    EXPECT_EQ(DOS_REPLACE(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(read_file(b), ca);
    EXPECT_FALSE(file_exists(a));
    // b holds the bytes of a by now, and a source that does not exist must not cost it them.
    EXPECT_EQ(DOS_REPLACE(missing.c_str(), b.c_str()), ptx::plat::DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(read_file(b), ca) << "a failed replace keeps the target";
    // Here the target's directory is missing, so it is the source that has to survive.
    EXPECT_NE(DOS_REPLACE(b.c_str(), nodir.c_str()), 0);
    EXPECT_EQ(read_file(b), ca);
}

TEST(PrimitivesVersion, MajorVersionInLowByteIsThreeOrLater) {
    const uint16_t v = DOS_VER();
    // The major version sits in the low byte and the minor one in the high byte, so 3.10 reads as
    // 0x0A03. Comparing the whole word would let the minor number decide.
    EXPECT_GE(v & 0xFF, 3);
    EXPECT_EQ(v, ptx::plat::Int21_GetVersion());
}

}  // namespace
