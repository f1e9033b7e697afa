// Opening a record: FMOpenFirst's flags, statuses and temporary names, and
// FMOpenAgain's re-open by name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "dos_handle_table.h"
#include "dos_services.h"
#include "open_file.h"
#include "removable_media.h"
#include "temp_file.h"
#include "wfs.h"
#include "wfs_test_support.h"

using namespace wfs_test;

namespace {

// Runs FMOpenFirst and FMOpenAgain against real files in temporary directories and checks what
// they leave in the FileSpec: handle, flags, position, type and name. Records are preloaded with
// marker values where it matters, so that a field wrongly changed and one wrongly kept both show.
// The Open fixture calls reset_platform around each test and compares the DOS handle count with
// the one taken at the start, so a test has to close whatever it opens.
constexpr uint16_t kCallerBits = 0xFFE0;  // bits 5..15 are the caller's
// Put into spec.handle before an open: success has to replace it, failure has to leave it there.
constexpr uint16_t kOldHandle = 0x4242;

class Open : public ::testing::Test {
protected:
    void SetUp() override {
        reset_platform();
        handles_ = ptx::plat::dos_open_handle_count();
    }
    void TearDown() override {
        reset_platform();
        EXPECT_EQ(ptx::plat::dos_open_handle_count(), handles_) << "a handle was left open";
    }

    // True while some handle holds path exclusively: a reading open fails with 32.
    static bool held_exclusively(const std::string& path) {
        OFSTRUCT of{};
        const HFILE h = OpenFile(path.c_str(), &of, OF_READ);
        // OpenFile reports failure as HFILE_ERROR, which is -1, hence the signed comparison. A
        // successful open was only a probe and is closed at once, so that it does not count as a
        // leaked handle.
        if (h > 0) {
            DOS_CLOSE(static_cast<uint16_t>(h));
            return false;
        }
        // Other failures, such as a missing file, do not count as held.
        return of.nErrCode == ptx::plat::DOSERR_SHARING_VIOLATION;
    }

    TempDir dir_;
    // An ordinary directory until a test passes its path to mark_removable.
    TempDir removable_;
    uint16_t handles_ = 0;
};

TEST_F(Open, FirstOpenSetsFlagsFromHowAndWhereTheFileIsOpened) {
    // heldOpen is looked at only when status is 0, and says whether the record should keep a
    // handle once FMOpenFirst has returned.
    struct Row {
        const char* what;
        bool onRemovable;
        bool exists;
        uint16_t create, openMode, flagsIn;
        uint16_t status;
        uint16_t fmFlagsOut;  // bits 0..4 afterwards
        bool heldOpen;
    };
    // A successful open drops stale FS_SLIPPERY, FS_WRITE and FS_LINKED bits and sets the first
    // two anew from the medium and the mode, while FS_MARK stays. Creating gives FS_WRITE even
    // with open mode 0, and of the modes tried without create only 1 does. The missing-file row
    // starts with FS_WRITE and expects it back, because a failed open leaves the flags alone.
    const Row rows[] = {
        {"read, fixed disk", false, true, 0, 0, 0, 0, 0, true},
        {"read, removable", true, true, 0, 0, 0, 0, FS_SLIPPERY, false},
        {"read, fixed, stale flags cleared", false, true, 0, 0, FS_SLIPPERY | FS_WRITE | FS_LINKED, 0, 0, true},
        {"unnamed without create keeps the name", false, true, 0, 0, FS_UNNAMED, 0, 0, true},
        {"mark is left alone", false, true, 0, 0, FS_MARK | FS_LINKED, 0, FS_MARK, true},
        {"open mode 1 writes", false, true, 0, 1, 0, 0, FS_WRITE, true},
        {"open mode 2 reads", false, true, 0, 2, 0, 0, 0, true},
        {"create a new file", false, false, 1, 0, 0, 0, FS_WRITE, true},
        {"create over an existing file", false, true, 1, 0, 0, 0, FS_WRITE, true},
        {"create on removable", true, false, 1, 0, FS_LINKED, 0, FS_WRITE | FS_SLIPPERY, false},
        {"missing file", false, false, 0, 0, FS_WRITE, ptx::plat::DOSERR_FILE_NOT_FOUND, FS_WRITE, false},
        {"missing file, write mode", false, false, 0, 1, 0, ptx::plat::DOSERR_FILE_NOT_FOUND, 0, false},
    };
    ASSERT_TRUE(ptx::plat::mark_removable(removable_.path().c_str()));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string path = (r.onRemovable ? removable_ : dir_).file("f.txt");
        // The rows share one file name, so what the row before left behind has to go. Removing a
        // file that is not there is no error.
        std::filesystem::remove(path);
        if (r.exists) {
            write_file(path, pattern(20));
        }
        // With the caller's bits all set, a single one cleared by the open would show.
        FileSpec spec = make_spec(path, static_cast<uint16_t>(kCallerBits | r.flagsIn));
        spec.handle = kOldHandle;
        spec.filePos = 1234;
        spec.fType = 7;
        // 0x55 may reach fType only when the row creates the file; otherwise the 7 set above has
        // to survive.
        EXPECT_EQ(FMOpenFirst(&spec, r.create, 0x55, r.openMode), r.status);
        const uint16_t flags = spec.flags;
        EXPECT_EQ(flags & kCallerBits, kCallerBits);
        EXPECT_EQ(flags & 0x1F, r.fmFlagsOut);
        EXPECT_STREQ(spec.fullName, path.c_str());
        if (r.status == 0) {
            EXPECT_EQ(uint32_t{spec.filePos}, 0u);
            EXPECT_EQ(uint32_t{spec.fType}, r.create ? 0x55u : 7u);
            EXPECT_EQ(uint16_t{spec.handle} != 0, r.heldOpen);
            EXPECT_NE(uint16_t{spec.handle}, kOldHandle);
            if (r.heldOpen) {
                EXPECT_EQ(handle_position(uint16_t{spec.handle}), 0u);
                // A record opened for writing shuts out a second reader, and one opened for
                // reading lets it in.
                EXPECT_EQ(held_exclusively(path), (flags & FS_WRITE) != 0);
            }
            if (r.create) {
                EXPECT_EQ(read_file(path)->size(), 0u);
            }
        } else {
            EXPECT_EQ(uint16_t{spec.handle}, kOldHandle);
            EXPECT_EQ(uint32_t{spec.filePos}, 1234u);
            EXPECT_EQ(uint32_t{spec.fType}, 7u);
        }
        FMClose(&spec);
    }
}

TEST_F(Open, FailuresPassTheSystemsNumberOrTheCreateFailure) {
    const std::string nodir = dir_.file("none/f.txt");
    struct Row {
        const char* what;
        std::string path;
        uint16_t create;
        uint16_t status;
    };
    // The same missing directory is DOSERR_PATH_NOT_FOUND for a plain open but FM_CREATE_FAILED
    // for a create, so the cause of a failed create is not passed on.
    const Row rows[] = {
        {"missing directory", nodir, 0, ptx::plat::DOSERR_PATH_NOT_FOUND},
        {"create in a missing directory", nodir, 1, FM_CREATE_FAILED},
        {"create where a directory is", dir_.path(), 1, FM_CREATE_FAILED},
        {"create with any non-zero flag", nodir, 2, FM_CREATE_FAILED},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FileSpec spec = make_spec(r.path);
        EXPECT_EQ(FMOpenFirst(&spec, r.create, 0, 0), r.status);
        EXPECT_EQ(uint16_t{spec.handle}, 0);
        EXPECT_EQ(uint16_t{spec.flags}, 0);
    }
}

TEST_F(Open, NullRecordIsRefusedWhateverCreateSays) {
    // Both values are tried because a failed create has a status of its own, which must not take
    // the place of FM_NO_RECORD.
    for (const uint16_t create : {0, 1}) {
        EXPECT_EQ(FMOpenFirst(nullptr, create, 0, 0), FM_NO_RECORD);
    }
    EXPECT_EQ(FMOpenAgain(nullptr), FM_NO_RECORD);
}

// A name that fills all 124 bytes with no terminator: the bytes after it
// (filePos) must never be taken as part of the name.
TEST_F(Open, UnterminatedNameIsRefusedAsPathNotFound) {
    FileSpec spec{};
    std::memset(spec.fullName, 'a', sizeof spec.fullName);
    spec.filePos = 0;  // a terminator right after the field, were it read
    EXPECT_EQ(FMOpenFirst(&spec, 0, 0, 0), ptx::plat::DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(FMOpenFirst(&spec, 1, 0, 0), FM_CREATE_FAILED);
    EXPECT_EQ(FMOpenAgain(&spec), ptx::plat::DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(uint16_t{spec.handle}, 0);
    // The last byte is still the letter, so no terminator was forced into the caller's name.
    EXPECT_EQ(spec.fullName[FS_FULLNAME_SIZE - 1], 'a');
}

TEST_F(Open, HandleAlreadyInTheRecordIsNotClosed) {
    const std::string path = dir_.file("f.txt");
    write_file(path, pattern(10));
    OFSTRUCT of{};
    // Opened for reading, as the record is below, so that the two handles can share the file.
    const HFILE theirs = OpenFile(path.c_str(), &of, OF_READ);
    ASSERT_GT(theirs, 0);
    FileSpec spec = make_spec(path);
    spec.handle = static_cast<uint16_t>(theirs);
    ASSERT_EQ(FMOpenFirst(&spec, 0, 0, 0), 0);
    // FMOpenFirst overwrites the field without closing the old handle, so whoever opened that one
    // still has to close it, as the end of this test does.
    EXPECT_NE(uint16_t{spec.handle}, static_cast<uint16_t>(theirs));
    EXPECT_EQ(handle_position(static_cast<uint16_t>(theirs)), 0u) << "still open";
    FMClose(&spec);
    DOS_CLOSE(static_cast<uint16_t>(theirs));
}

TEST_F(Open, CreateOfUnnamedRecordMakesATemporaryName) {
    // Gives the drive letter T a directory, so that a record whose name is just "T" leads there.
    ptx::plat::map_drive('T', dir_.path().c_str());
    struct Row {
        const char* what;
        const char* nameIn;
        std::string wantDir;
    };
    const Row rows[] = {
        {"on the drive of the name's first letter", "T", dir_.path()},
        {"on the system's drive", "", std::filesystem::temp_directory_path().string()},
    };
    // The letters go in from the lowest byte up, so ABC are the low three bytes. The file name is
    // searched for those three, while fType must hold all four.
    const uint32_t type = 'A' | ('B' << 8) | ('C' << 16) | ('D' << 24);  // no zero byte at all
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FileSpec spec = make_spec(r.nameIn, static_cast<uint16_t>(FS_UNNAMED | kCallerBits));
        ASSERT_EQ(FMOpenFirst(&spec, 1, type, 0), 0);
        // canonical resolves symbolic links, so two spellings of one directory compare equal, and
        // it throws if the file was not made.
        const std::filesystem::path made = std::filesystem::canonical(spec.fullName);
        EXPECT_EQ(made.parent_path(), std::filesystem::canonical(r.wantDir));
        EXPECT_NE(made.filename().string().find("ABC"), std::string::npos) << made;
        // FS_UNNAMED survives the creation of a temporary file, whereas the row above that opens
        // without create expects it cleared.
        EXPECT_EQ(uint16_t{spec.flags}, kCallerBits | FS_UNNAMED | FS_WRITE);
        EXPECT_EQ(uint32_t{spec.fType}, type);
        EXPECT_NE(uint16_t{spec.handle}, 0);
        EXPECT_EQ(read_file(spec.fullName)->size(), 0u);
        // Closes the handle as well, which the count in TearDown depends on.
        EXPECT_EQ(FMDelete(&spec), 0);
        EXPECT_FALSE(file_exists(made));
    }
}

TEST_F(Open, ReopenIsANoOpOnAnOpenRecordAndOtherwiseOpensInTheRecordsStyle) {
    const std::string path = dir_.file("f.txt");
    const Bytes content = pattern(300);
    write_file(path, content);

    FileSpec spec = make_spec(path);
    ASSERT_EQ(FMOpenFirst(&spec, 0, 0, 0), 0);
    const uint16_t h = spec.handle;
    EXPECT_EQ(FMOpenAgain(&spec), 0);
    // The same number as before shows that the handle was kept and not replaced by a second open.
    EXPECT_EQ(uint16_t{spec.handle}, h);

    // Closed records come back at their sequential position, so that the
    // next sequential transfer goes on from there.
    for (const uint16_t flags : {uint16_t{0}, uint16_t{FS_WRITE}}) {
        SCOPED_TRACE(flags);
        FMClose(&spec);
        // FMOpenAgain takes its style from the record: FS_WRITE here leads to an exclusive open,
        // its absence to a shared one. Unlike FMOpenFirst it is expected to leave flags and
        // filePos as they are.
        spec.flags = static_cast<uint16_t>(kCallerBits | flags);
        spec.filePos = 123;
        ASSERT_EQ(FMOpenAgain(&spec), 0);
        EXPECT_NE(uint16_t{spec.handle}, 0);
        EXPECT_EQ(uint16_t{spec.flags}, kCallerBits | flags);
        EXPECT_EQ(uint32_t{spec.filePos}, 123u);
        EXPECT_EQ(handle_position(uint16_t{spec.handle}), 123u);
        EXPECT_EQ(held_exclusively(path), flags != 0);
    }
    FMClose(&spec);

    std::filesystem::remove(path);
    // The record is closed by now, so it has to be opened by name and the missing file is noticed.
    EXPECT_EQ(FMOpenAgain(&spec), ptx::plat::DOSERR_FILE_NOT_FOUND) << "no prompt installed";
    EXPECT_EQ(uint16_t{spec.handle}, 0);
}

}  // namespace
