// Positioned transfers, seek, length, flush, delete and rename, on fixed and
// removable media.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "dos_handle_table.h"
#include "dos_services.h"
#include "open_file.h"
#include "removable_media.h"
#include "syscalls.h"
#include "wfs.h"
#include "wfs_test_support.h"

using namespace wfs_test;

namespace {

// Tests the FM calls that take an offset or act on the file as a whole, on fixed and on removable
// media in turn. The Positioned fixture writes a 100-byte file, and open() opens the record and
// moves it to position 30. A test then performs its operations and calls expect_settled to see
// that they left the record in order: on removable media no handle is held, on fixed media an open
// handle stands at filePos. A second suite without the fixture covers null records, names without
// a terminator and null buffers.
enum class Media { Fixed, Removable };
constexpr std::size_t kSize = 100;

class Positioned : public ::testing::TestWithParam<Media> {
protected:
    void SetUp() override {
        reset_platform();
        if (removable()) {
            // Done before a record is opened, so that FMOpenFirst already finds the medium
            // removable.
            ASSERT_TRUE(ptx::plat::mark_removable(dir_.path().c_str()));
        }
        handles_ = ptx::plat::dos_open_handle_count();
        // Counted besides the DOS handles, since a descriptor could stay open after its DOS handle
        // is gone.
        fds_ = open_fd_count();
        path_ = dir_.file("f.bin");
        content_ = pattern(kSize);
        write_file(path_, content_);
    }
    void TearDown() override {
        // The counts below match only once the record has given up its handle. Tests that use
        // records of their own have to close those themselves.
        FMClose(&spec_);
        reset_platform();
        EXPECT_EQ(ptx::plat::dos_open_handle_count(), handles_);
        EXPECT_EQ(open_fd_count(), fds_);
    }
    bool removable() const { return GetParam() == Media::Removable; }

    // Opened for writing, with the sequential position somewhere inside.
    void open(uint16_t openMode = 1) {
        // 0xA000 lies within the caller's bits 5 to 15, and expect_settled looks for it after the
        // operations.
        spec_ = make_spec(path_, 0xA000);
        ASSERT_EQ(FMOpenFirst(&spec_, 0, 0, openMode), 0);
        // 30 is neither the start nor the end of the file, so a positioned call that disturbs
        // filePos cannot go unnoticed.
        ASSERT_EQ(FMSeek(&spec_, 30), 0);
    }

    // After any operation: a removable file holds no handle, a fixed one
    // stands at filePos; the caller's flag bits and filePos are as they were.
    void expect_settled(uint32_t filePos = 30) {
        EXPECT_EQ(uint32_t{spec_.filePos}, filePos);
        // The mask hides bits 0 to 4, which the file manager sets itself.
        EXPECT_EQ(uint16_t{spec_.flags} & 0xFFE0, 0xA000);
        if (removable()) {
            EXPECT_EQ(uint16_t{spec_.handle}, 0);
            EXPECT_EQ(ptx::plat::dos_open_handle_count(), handles_);
        } else if (spec_.handle != 0) {
            // A closed fixed record is also in order and has no handle to look at, hence the
            // condition above.
            EXPECT_EQ(handle_position(uint16_t{spec_.handle}), uint32_t{spec_.filePos});
        }
    }

    TempDir dir_;
    std::string path_;
    Bytes content_;
    FileSpec spec_{};
    uint16_t handles_ = 0;
    std::size_t fds_ = 0;
};

TEST_P(Positioned, ReadIsAllOrNothingAtThePosition) {
    struct Row {
        uint32_t at;
        uint16_t count;
        uint16_t status;
    };
    const Row rows[] = {
        {0, 10, 0},   {90, 10, 0},   {0, 100, 0},
        {95, 10, FM_POSITIONED},  // runs past the end
        {100, 1, FM_POSITIONED},  // at the end
        {5000, 1, FM_POSITIONED}, // beyond it
        {10, 0, FM_EOF},          // nothing asked
        {5000, 0, FM_EOF},
    };
    open();
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "at " << r.at << " count " << r.count);
        Bytes buf(r.count + 4, 0xEE);
        EXPECT_EQ(FMRead(&spec_, r.at, r.count, buf.data()), r.status);
        if (r.status == 0) {
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + r.count, content_.begin() + r.at));
        }
        // Checked for failed reads too. What a failed read leaves in the first count bytes is not
        // looked at.
        EXPECT_TRUE(std::all_of(buf.begin() + r.count, buf.end(), [](uint8_t b) { return b == 0xEE; }));
        expect_settled();
    }
}

TEST_P(Positioned, WriteAtAPositionAndTheWriteOfNothing) {
    struct Row {
        const char* what;
        uint32_t at;
        uint16_t count;
        std::size_t lengthAfter;
    };
    const Row rows[] = {
        {"inside", 10, 20, kSize},
        {"over the end", 90, 20, 110},
        {"beyond the end leaves zeros between", 150, 5, 155},
        {"nothing at 40 cuts the file there", 40, 0, 40},
        {"nothing at 120 extends the file", 120, 0, 120},
    };
    const Bytes data = pattern(20, 9);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts again from the original 100 bytes, with the record closed by the row
        // before it.
        write_file(path_, content_);
        open();
        EXPECT_EQ(FMWrite(&spec_, r.at, r.count, data.data()), 0);
        expect_settled();
        FMClose(&spec_);
        Bytes want = content_;
        // The expected content takes three steps: grow with zeros to cover the write, copy the
        // data in, set the final length. For 5 bytes at 150 the first step gives 155 and bytes 100
        // to 149 stay zero. For nothing at 40 the first step keeps 100 and the last one cuts to
        // 40.
        want.resize(std::max<std::size_t>(want.size(), r.at + r.count), 0);
        std::copy(data.begin(), data.begin() + r.count, want.begin() + r.at);
        want.resize(r.lengthAfter, 0);
        EXPECT_EQ(read_file(path_), want);
    }
}

TEST_P(Positioned, FullDiskIsShortWriteNotPositionFailure) {
    open();
    {
        // Room for 4 of the 10 bytes: those at 98 to 101 arrive, so the length checked below is
        // 102. The object lives only in this block, which keeps it away from the later calls.
        const FullDisk disk(4);
        EXPECT_EQ(FMWrite(&spec_, 98, 10, pattern(10).data()), FM_SHORT_WRITE);
    }
    expect_settled();
    EXPECT_EQ(FMGetEOF(&spec_), 102u);
}

TEST_P(Positioned, SeekStoresThePositionAndPlacesAnOpenHandle) {
    open();
    // 4000 is far beyond the 100 bytes of the file; FMSeek accepts it, and only a later transfer
    // would notice.
    for (const uint32_t to : {0u, 55u, 100u, 4000u}) {
        EXPECT_EQ(FMSeek(&spec_, to), 0);
        expect_settled(to);
    }
    uint8_t b[4];
    // Coming back from 4000, the read has to start at 96. On removable media no handle is open at
    // this point, so FMSeqRead can only know the place from filePos.
    ASSERT_EQ(FMSeek(&spec_, 96), 0);
    uint16_t got = 0;
    EXPECT_EQ(FMSeqRead(&spec_, 4, b, &got), 0);
    EXPECT_TRUE(std::equal(b, b + 4, content_.begin() + 96));
}

TEST_P(Positioned, LengthOfTheFileAndZeroForAnyFailure) {
    open();
    EXPECT_EQ(FMGetEOF(&spec_), kSize);
    expect_settled();
    FMClose(&spec_);
    EXPECT_EQ(FMGetEOF(&spec_), kSize) << "reopened on demand";
    expect_settled();
    FMClose(&spec_);
    std::filesystem::remove(path_);
    // The closed record has to be opened by name, which now fails. FMGetEOF returns a length and
    // no status, so a caller cannot tell this 0 from an empty file.
    EXPECT_EQ(FMGetEOF(&spec_), 0u);
    EXPECT_EQ(uint16_t{spec_.handle}, 0);
    EXPECT_EQ(FMGetEOF(nullptr), 0u);
}

TEST_P(Positioned, FlushReopensAFixedFileAndLeavesARemovableOneClosed) {
    open();
    const uint8_t data[3] = {1, 2, 3};
    // Moves the position from 30 to 33 and puts 1, 2, 3 at offsets 30 to 32, which is why offset
    // 31 holds 2 below. The null count pointer is allowed.
    ASSERT_EQ(FMSeqWrite(&spec_, 3, data, nullptr), 0);
    EXPECT_EQ(FMFlush(&spec_), 0);
    expect_settled(33);
    EXPECT_EQ(uint16_t{spec_.handle} != 0, !removable());
    EXPECT_EQ(read_file(path_)->at(31), 2);
}

// Sequential and positioned transfers mixed on one record: each sequential
// transfer goes on from filePos whatever the positioned ones did.
TEST_P(Positioned, SequentialTransfersGoOnWhereTheyLeftOffAfterOtherOperations) {
    open();
    uint8_t b[10];
    using Op = void (*)(FileSpec*);
    // Six operations with a 10-byte read after each cover offsets 30 to 89, inside the 100 bytes.
    // The write goes to offset 0, which those reads do not touch, so content_ stays valid for the
    // comparison. An operation added here must keep to both limits.
    const Op ops[] = {
        [](FileSpec* s) { uint8_t x[7]; EXPECT_EQ(FMRead(s, 80, 7, x), 0); },
        [](FileSpec* s) { EXPECT_EQ(FMRead(s, 99, 7, std::array<uint8_t, 7>{}.data()), FM_POSITIONED); },
        [](FileSpec* s) { EXPECT_EQ(FMGetEOF(s), kSize); },
        [](FileSpec* s) { EXPECT_EQ(FMFlush(s), 0); },
        [](FileSpec* s) { FMClose(s); },
        [](FileSpec* s) { EXPECT_EQ(FMWrite(s, 0, 1, "x"), 0); },
    };
    for (std::size_t i = 0; i < std::size(ops); ++i) {
        // Taken before the operation runs, because the read afterwards has to start here even if
        // the operation moved the handle.
        const uint32_t at = spec_.filePos;
        ops[i](&spec_);
        uint16_t got = 0;
        ASSERT_EQ(FMSeqRead(&spec_, 10, b, &got), 0);
        EXPECT_TRUE(std::equal(b, b + 10, content_.begin() + at)) << "after operation " << i;
    }
}

TEST_P(Positioned, DeleteClosesAndRemovesTheFileButKeepsTheRecord) {
    open();
    const FileSpec before = spec_;
    EXPECT_EQ(FMDelete(&spec_), 0);
    EXPECT_FALSE(file_exists(path_));
    EXPECT_EQ(uint16_t{spec_.handle}, 0);
    EXPECT_EQ(uint16_t{spec_.flags}, uint16_t{before.flags});
    EXPECT_STREQ(spec_.fullName, before.fullName);
    // The record still bears the name, so a second delete looks for the same file and finds it
    // gone.
    EXPECT_EQ(FMDelete(&spec_), ptx::plat::DOSERR_FILE_NOT_FOUND);
}

TEST_P(Positioned, RenameReplacesTheTargetAndReopensAnOpenRecord) {
    const std::string other = dir_.file("target.bin");
    write_file(other, pattern(7, 3));
    open();
    // True on fixed and false on removable media; the rename has to bring the record back to the
    // same state.
    const bool wasOpen = spec_.handle != 0;
    // Set by hand so that its removal can be seen: a successful rename gives the record a proper
    // name.
    spec_.flags = static_cast<uint16_t>(spec_.flags | FS_UNNAMED);
    FileSpec target = make_spec(other);
    // On fixed media the target holds a handle too. The rename has to close it, as the check for 0
    // below shows, but leaves the target's flags alone.
    ASSERT_EQ(FMOpenFirst(&target, 0, 0, 0), 0);
    const FileSpec targetBefore = target;

    EXPECT_EQ(FMRename(&spec_, &target), 0);
    EXPECT_STREQ(spec_.fullName, other.c_str());
    EXPECT_EQ(uint16_t{spec_.flags} & FS_UNNAMED, 0);
    EXPECT_EQ(uint16_t{spec_.handle} != 0, wasOpen);
    expect_settled();
    EXPECT_EQ(uint16_t{target.handle}, 0);
    EXPECT_EQ(uint16_t{target.flags}, uint16_t{targetBefore.flags});
    EXPECT_EQ(read_file(other), content_);
    EXPECT_FALSE(file_exists(path_));
}

// A rename that fails leaves every file where it was: the file bearing the
// target's name is not deleted beforehand.
TEST_P(Positioned, FailedRenameLosesNothing) {
    const std::string other = dir_.file("target.bin");
    const Bytes otherContent = pattern(7, 3);
    struct Row {
        const char* what;
        std::string from, to;
        uint16_t status;
    };
    // A status of 0 does not mean success here; it marks the row for which either 2 or 3 is
    // accepted.
    const Row rows[] = {
        {"source missing", dir_.file("none"), other, ptx::plat::DOSERR_FILE_NOT_FOUND},
        {"target directory missing", path_, dir_.file("none/x"), 0},  // 2 or 3 as the system tells it
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        write_file(other, otherContent);
        // FS_UNNAMED is what a successful rename would clear, so finding it afterwards shows that
        // the record was left alone.
        FileSpec from = make_spec(r.from, FS_UNNAMED);
        FileSpec to = make_spec(r.to);
        const uint16_t status = FMRename(&from, &to);
        if (r.status != 0) {
            EXPECT_EQ(status, r.status);
        } else {
            EXPECT_TRUE(status == 2 || status == 3) << status;
        }
        EXPECT_STREQ(from.fullName, r.from.c_str());
        EXPECT_EQ(uint16_t{from.flags}, FS_UNNAMED);
        EXPECT_EQ(read_file(other), otherContent);
        EXPECT_EQ(read_file(path_), content_);
    }
}

TEST_P(Positioned, NamesGoToTheSystemInItsOwnCharacterSet) {
    // ANSI e-acute (0xE9) in the record; the file system holds UTF-8.
    const std::string utf8 = dir_.file("caf\xC3\xA9.txt");
    const std::string ansi = dir_.file("caf\xE9.txt");
    // The letter t ends the hex escape before it. A letter from a to f in its place would be read
    // as part of the number.
    const std::string renamedUtf8 = dir_.file("\xC3\xA9t\xC3\xA9.txt");
    const std::string renamedAnsi = dir_.file("\xE9t\xE9.txt");
    // The file is made under its UTF-8 name and then reached through ANSI names only, so open,
    // rename and delete each have to convert.
    write_file(utf8, content_);
    spec_ = make_spec(ansi);
    ASSERT_EQ(FMOpenFirst(&spec_, 0, 0, 0), 0);
    FileSpec target = make_spec(renamedAnsi);
    EXPECT_EQ(FMRename(&spec_, &target), 0);
    EXPECT_EQ(read_file(renamedUtf8), content_);
    EXPECT_EQ(FMDelete(&spec_), 0);
    EXPECT_FALSE(file_exists(renamedUtf8));
}

// "\x8Akoda" (S with caron) has no DOS character of its own; its best fit
// is plain "Skoda". Deleting or renaming by it must not reach that file.
TEST_P(Positioned, ANameTheDosSetCannotHoldReachesNoOtherFile) {
    const std::string lookalike = dir_.file("Skoda.txt");
    write_file(lookalike, content_);
    FileSpec caron = make_spec(dir_.file("\x8Akoda.txt"));
    EXPECT_EQ(FMDelete(&caron), ptx::plat::DOSERR_PATH_NOT_FOUND);
    EXPECT_TRUE(file_exists(lookalike));

    FileSpec source = make_spec(path_);
    // Tried in both roles: with a best-fit conversion the first call would replace Skoda.txt, and
    // the second would move it away.
    EXPECT_EQ(FMRename(&source, &caron), ptx::plat::DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(FMRename(&caron, &source), ptx::plat::DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(read_file(lookalike), content_);
    EXPECT_EQ(read_file(path_), content_);
    EXPECT_STREQ(source.fullName, path_.c_str());
}

INSTANTIATE_TEST_SUITE_P(Media, Positioned, ::testing::Values(Media::Fixed, Media::Removable),
                         [](const auto& info) { return info.param == Media::Fixed ? "Fixed" : "Removable"; });

// Records that are missing or whose name does not fit: every operation
// answers with a status and reaches nothing outside the record.
TEST(PositionedBadRecords, NullAndUnterminatedRecordsAreRefused) {
    reset_platform();
    uint8_t b[4] = {};
    // Starts at 7 to show that the refusal itself stores a count of 0.
    uint16_t got = 7;
    EXPECT_EQ(FMSeqRead(nullptr, 4, b, &got), FM_NO_RECORD);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(FMSeqWrite(nullptr, 4, b, nullptr), FM_NO_RECORD);
    EXPECT_EQ(FMRead(nullptr, 0, 4, b), FM_NO_RECORD);
    EXPECT_EQ(FMWrite(nullptr, 0, 4, b), FM_NO_RECORD);
    EXPECT_EQ(FMSeek(nullptr, 0), FM_NO_RECORD);
    EXPECT_EQ(FMFlush(nullptr), FM_NO_RECORD);
    EXPECT_EQ(FMDelete(nullptr), FM_NO_RECORD);
    // The name need not lead to a file, as the faulty record beside it has to be refused first.
    FileSpec ok = make_spec("/tmp/x");
    EXPECT_EQ(FMRename(nullptr, &ok), FM_NO_RECORD);
    EXPECT_EQ(FMRename(&ok, nullptr), FM_NO_RECORD);
    // There is no status to compare; returning without a crash is the whole check.
    FMSimpleClose(nullptr);
    FMClose(nullptr);

    FileSpec bad{};
    // Fills the name to its last byte, leaving no room for a terminator.
    std::memset(bad.fullName, 'q', sizeof bad.fullName);
    const uint16_t kPathNotFound = ptx::plat::DOSERR_PATH_NOT_FOUND;
    EXPECT_EQ(FMSeqRead(&bad, 4, b, nullptr), kPathNotFound);
    EXPECT_EQ(FMSeqWrite(&bad, 4, b, nullptr), kPathNotFound);
    EXPECT_EQ(FMRead(&bad, 0, 4, b), kPathNotFound);
    EXPECT_EQ(FMWrite(&bad, 0, 4, b), kPathNotFound);
    EXPECT_EQ(FMGetEOF(&bad), 0u);
    EXPECT_EQ(FMFlush(&bad), kPathNotFound);
    EXPECT_EQ(FMDelete(&bad), kPathNotFound);
    EXPECT_EQ(FMRename(&bad, &ok), kPathNotFound);
    EXPECT_EQ(FMRename(&ok, &bad), kPathNotFound);
    EXPECT_EQ(FMSeek(&bad, 9), 0) << "a closed record only stores the position";
    EXPECT_EQ(uint32_t{bad.filePos}, 9u);
    EXPECT_EQ(uint16_t{bad.handle}, 0);
}

TEST(PositionedBadRecords, NullBufferWithACountIsRefusedBeforeAnyTransfer) {
    reset_platform();
    TempDir dir;
    write_file(dir.file("f"), pattern(10));
    FileSpec spec = make_spec(dir.file("f"));
    // Opened for writing, so that the refusals below come from the null buffer and not from the
    // mode.
    ASSERT_EQ(FMOpenFirst(&spec, 0, 0, 1), 0);
    uint16_t got = 3;
    EXPECT_EQ(FMSeqRead(&spec, 4, nullptr, &got), WFS_ERR_BAD_BUFFER);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(uint32_t{spec.filePos}, 0u);
    EXPECT_EQ(FMSeqWrite(&spec, 4, nullptr, nullptr), WFS_ERR_BAD_BUFFER);
    EXPECT_EQ(FMRead(&spec, 0, 4, nullptr), WFS_ERR_BAD_BUFFER);
    EXPECT_EQ(FMWrite(&spec, 0, 4, nullptr), WFS_ERR_BAD_BUFFER);
    // A count of 0 needs no buffer, so null is accepted and the usual answer for an empty request
    // comes back.
    EXPECT_EQ(FMRead(&spec, 0, 0, nullptr), FM_EOF);
    FMClose(&spec);
    // A refused write must not turn into a write of zero bytes either, for that would cut the file
    // at offset 0.
    EXPECT_EQ(read_file(dir.file("f")), pattern(10));
}

}  // namespace
