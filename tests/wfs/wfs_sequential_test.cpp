// Sequential transfers on fixed and removable media: data, positions, the
// close-and-reopen of removable files, the prompt for a missing disk, and
// what a transfer leaves behind when the system fails it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include "dos_handle_table.h"
#include "dos_services.h"
#include "fault_injector.h"
#include "open_file.h"
#include "plaintx.h"
#include "removable_media.h"
#include "syscalls.h"
#include "wfs.h"
#include "wfs_test_support.h"

using namespace wfs_test;

namespace {

enum class Media { Fixed, Removable };

class Sequential : public ::testing::TestWithParam<Media> {
protected:
    void SetUp() override {
        reset_platform();
        if (removable()) {
            ASSERT_TRUE(ptx::plat::mark_removable(dir_.path().c_str()));
        }
        handles_ = ptx::plat::dos_open_handle_count();
        fds_ = open_fd_count();
    }
    void TearDown() override {
        FMClose(&spec_);
        reset_platform();
        EXPECT_EQ(ptx::plat::dos_open_handle_count(), handles_);
        EXPECT_EQ(open_fd_count(), fds_);
    }
    bool removable() const { return GetParam() == Media::Removable; }

    // Opens a file holding content the way the filter does.
    void open_for_reading(const Bytes& content) {
        path_ = dir_.file("in.txt");
        write_file(path_, content);
        spec_ = make_spec(path_);
        ASSERT_EQ(FMOpenFirst(&spec_, 0, 0, 0), 0);
        ASSERT_EQ((uint16_t{spec_.flags} & FS_SLIPPERY) != 0, removable());
    }

    // Between calls a removable file holds no handle; a fixed one keeps its own.
    void expect_state_between_calls() {
        if (removable()) {
            EXPECT_EQ(uint16_t{spec_.handle}, 0);
            EXPECT_EQ(ptx::plat::dos_open_handle_count(), handles_);
        } else {
            EXPECT_NE(uint16_t{spec_.handle}, 0);
            EXPECT_EQ(handle_position(uint16_t{spec_.handle}), uint32_t{spec_.filePos});
        }
    }

    TempDir dir_;
    std::string path_;
    FileSpec spec_{};
    uint16_t handles_ = 0;
    std::size_t fds_ = 0;
};

TEST_P(Sequential, FirstBlockThenFullBlocksThenEndOfFile) {
    const Bytes content = pattern(1500);
    open_for_reading(content);
    const uint16_t firstHandle = spec_.handle;
    struct Step {
        uint16_t count;
        uint16_t status;
        uint16_t got;
        uint32_t filePos;
    };
    const Step steps[] = {
        {100, 0, 100, 100},    // the detection block
        {1024, 0, 1024, 1124}, // bytes 100 to 1123
        {1024, 0, 376, 1500},  // the last, partial block
        {1024, 98, 0, 1500},   // the end: nothing, and the position stays
        {0, 98, 0, 1500},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "count " << s.count << " from " << uint32_t{spec_.filePos});
        const uint32_t from = spec_.filePos;
        Bytes buf(s.count + 4, 0xEE);
        uint16_t got = 0xBEEF;
        ptx::plat::FaultInjector counter({"lseek", 0});
        EXPECT_EQ(FMSeqRead(&spec_, s.count, buf.data(), &got), s.status);
        EXPECT_EQ(got, s.got);
        EXPECT_EQ(uint32_t{spec_.filePos}, uint32_t{s.filePos});
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + got, content.begin() + from));
        EXPECT_TRUE(std::all_of(buf.begin() + got, buf.end(), [](uint8_t b) { return b == 0xEE; }));
        // A fixed-disk file is read on from where the handle stands.
        if (!removable()) {
            EXPECT_EQ(counter.calls("lseek"), 0u);
            EXPECT_EQ(uint16_t{spec_.handle}, firstHandle);
        }
        expect_state_between_calls();
    }
}

TEST_P(Sequential, ZeroBytesAskedIsEndOfFileAnywhere) {
    open_for_reading(pattern(50));
    uint8_t b[1];
    ASSERT_EQ(FMSeqRead(&spec_, 1, b, nullptr), 0);
    uint16_t got = 7;
    EXPECT_EQ(FMSeqRead(&spec_, 0, b, &got), 98);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(uint32_t{spec_.filePos}, 1u);
}

// The same bytes, in order, whatever the block size; the null countOut
// still moves the position.
TEST_P(Sequential, ReadingInAnyBlockSizeDeliversTheWholeFile) {
    const Bytes content = pattern(3001);
    for (const uint16_t block : {1, 2, 7, 100, 511, 1024, 3000, 3001, 65535}) {
        SCOPED_TRACE(block);
        open_for_reading(content);
        Bytes got;
        Bytes buf(block + 1u, 0);
        uint16_t status = 0;
        for (int calls = 0; calls < 4000; ++calls) {
            uint16_t n = 0;
            const uint32_t before = spec_.filePos;
            status = FMSeqRead(&spec_, block, buf.data(), calls % 3 == 2 ? nullptr : &n);
            if (calls % 3 == 2) {
                n = static_cast<uint16_t>(spec_.filePos - before);
            }
            got.insert(got.end(), buf.begin(), buf.begin() + n);
            if (status != 0) {
                break;
            }
        }
        EXPECT_EQ(status, 98);
        EXPECT_EQ(got, content);
        FMClose(&spec_);
    }
}

TEST_P(Sequential, WritingInPiecesProducesTheFile) {
    const Bytes content = pattern(5000);
    for (const uint16_t block : {1, 13, 1024, 5000}) {
        SCOPED_TRACE(block);
        spec_ = make_spec(dir_.file("out.bin"));
        ASSERT_EQ(FMOpenFirst(&spec_, 1, 0, 0), 0);
        for (std::size_t at = 0; at < content.size(); at += block) {
            const auto n = static_cast<uint16_t>(std::min<std::size_t>(block, content.size() - at));
            uint16_t put = 0;
            ASSERT_EQ(FMSeqWrite(&spec_, n, content.data() + at, &put), 0);
            ASSERT_EQ(put, n);
            expect_state_between_calls();
        }
        EXPECT_EQ(uint32_t{spec_.filePos}, content.size());
        FMClose(&spec_);
        EXPECT_EQ(read_file(dir_.file("out.bin")), content);
    }
}

TEST_P(Sequential, FullDiskReportsShortWriteAndAdvancesByWhatWasWritten) {
    spec_ = make_spec(dir_.file("out.bin"));
    ASSERT_EQ(FMOpenFirst(&spec_, 1, 0, 0), 0);
    const Bytes data = pattern(500);
    ASSERT_EQ(FMSeqWrite(&spec_, 200, data.data(), nullptr), 0);
    {
        const FullDisk disk(120);
        uint16_t put = 0;
        EXPECT_EQ(FMSeqWrite(&spec_, 300, data.data() + 200, &put), 99);
        EXPECT_EQ(put, 120);
        EXPECT_EQ(uint32_t{spec_.filePos}, 320u);
        expect_state_between_calls();
        EXPECT_EQ(FMSeqWrite(&spec_, 10, data.data(), &put), 99);
        EXPECT_EQ(put, 0);
        EXPECT_EQ(uint32_t{spec_.filePos}, 320u);
    }
    FMClose(&spec_);
    const Bytes want(data.begin(), data.begin() + 320);
    EXPECT_EQ(read_file(dir_.file("out.bin")), want);
}

// The seek that puts a reopened file back at its position fails: nothing is
// read, the position stays, and the handle is not kept.
TEST_P(Sequential, FailedSeekAfterReopenLeavesTheRecordClosed) {
    open_for_reading(pattern(400));
    ASSERT_EQ(FMSeqRead(&spec_, 100, std::array<uint8_t, 100>{}.data(), nullptr), 0);
    FMClose(&spec_);
    ptx::plat::FaultInjector fault({"lseek", 1, false, EIO});
    uint8_t buf[10];
    uint16_t got = 5;
    EXPECT_EQ(FMSeqRead(&spec_, 10, buf, &got), ptx::plat::dos_error_from_errno(EIO));
    EXPECT_EQ(fault.failures(), 1u);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(uint32_t{spec_.filePos}, 100u);
    EXPECT_EQ(uint16_t{spec_.handle}, 0);
    EXPECT_EQ(ptx::plat::dos_open_handle_count(), handles_);
    // And the next call gets it right.
    const Bytes content = *read_file(path_);
    ASSERT_EQ(FMSeqRead(&spec_, 10, buf, &got), 0);
    EXPECT_TRUE(std::equal(buf, buf + 10, content.begin() + 100));
}

INSTANTIATE_TEST_SUITE_P(Media, Sequential, ::testing::Values(Media::Fixed, Media::Removable),
                         [](const auto& info) { return info.param == Media::Fixed ? "Fixed" : "Removable"; });

// The diskette leaves the drive between two reads.
class MissingDisk : public Sequential {
protected:
    struct Prompt {
        std::string away, home;  // where the file is while the disk is out, and its own name
        int answer = PTX_IDCANCEL;
        bool bringBack = false;
        int calls = 0;
        std::string asked;
    };
    static int prompt(void* ctx, const char* /*text*/, const char* fileName) {
        auto* p = static_cast<Prompt*>(ctx);
        ++p->calls;
        p->asked = fileName != nullptr ? fileName : "";
        if (p->bringBack) {
            std::filesystem::rename(p->away, p->home);
        }
        return p->answer;
    }
};

TEST_P(MissingDisk, PromptRetryAfterTheFileIsBackAndCancel) {
    const Bytes content = pattern(600);
    open_for_reading(content);
    uint8_t buf[200];
    ASSERT_EQ(FMSeqRead(&spec_, 100, buf, nullptr), 0);

    struct Row {
        const char* what;
        int answer;
        bool bringBack;
        uint16_t status;
    };
    const Row rows[] = {
        {"retry with the disk back", PTX_IDRETRY, true, 0},
        {"cancel", PTX_IDCANCEL, false, ptx::plat::DOSERR_FILE_NOT_FOUND},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Prompt p{dir_.file("elsewhere"), path_, r.answer, r.bringBack, 0, {}};
        std::filesystem::rename(path_, p.away);
        ptxplat_set_file_prompt(&MissingDisk::prompt, &p);
        const uint32_t from = spec_.filePos;
        uint16_t got = 0xBEEF;
        EXPECT_EQ(FMSeqRead(&spec_, 200, buf, &got), r.status);
        EXPECT_EQ(p.calls, 1);
        EXPECT_NE(p.asked.find("in.txt"), std::string::npos) << p.asked;
        EXPECT_EQ(uint16_t{spec_.handle}, 0);
        EXPECT_EQ(ptx::plat::dos_open_handle_count(), handles_);
        if (r.status == 0) {
            EXPECT_EQ(got, 200);
            EXPECT_EQ(uint32_t{spec_.filePos}, from + 200);
            EXPECT_TRUE(std::equal(buf, buf + 200, content.begin() + from));
        } else {
            EXPECT_EQ(got, 0);
            EXPECT_EQ(uint32_t{spec_.filePos}, from);
            std::filesystem::rename(p.away, path_);
        }
        ptxplat_set_file_prompt(nullptr, nullptr);
    }
}

TEST_P(MissingDisk, FileThatVanishesBetweenCallsFailsAndComesBackInPlace) {
    const Bytes content = pattern(300);
    open_for_reading(content);
    uint8_t buf[50];
    ASSERT_EQ(FMSeqRead(&spec_, 50, buf, nullptr), 0);
    std::filesystem::remove(path_);
    uint16_t got = 0xBEEF;
    EXPECT_EQ(FMSeqRead(&spec_, 50, buf, &got), ptx::plat::DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(uint32_t{spec_.filePos}, 50u);
    EXPECT_EQ(uint16_t{spec_.handle}, 0);
    EXPECT_EQ(FMSeqWrite(&spec_, 50, buf, &got), ptx::plat::DOSERR_FILE_NOT_FOUND);
    write_file(path_, content);
    ASSERT_EQ(FMSeqRead(&spec_, 50, buf, &got), 0);
    EXPECT_TRUE(std::equal(buf, buf + 50, content.begin() + 50));
}

INSTANTIATE_TEST_SUITE_P(Media, MissingDisk, ::testing::Values(Media::Removable),
                         [](const auto&) { return "Removable"; });

}  // namespace

namespace {

// A file longer than 4 GiB (sparse: its bytes around the 4 GiB mark are the
// only ones written). On a fixed disk the handle stays open and the reads
// go on past the mark, the record's position wrapping unused; on removable
// media every read opens the file again at the record's position, which
// cannot name a byte past the mark: the read that would get there fails
// with FM_BEYOND_4GIB, instead of going back to the start for ever.
TEST_P(Sequential, AFileBeyond4GiBIsReadOnOnAFixedDiskAndRefusedAtTheMarkOnRemovableMedia) {
    path_ = dir_.file("big.txt");
    constexpr uint64_t kMark = uint64_t{1} << 32;
    const Bytes around = pattern(8192, 9);
    {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool written = ::pwrite(fd, around.data(), around.size(), static_cast<off_t>(kMark - 4096)) ==
                             static_cast<ssize_t>(around.size());
        ::close(fd);
        if (!written) GTEST_SKIP() << "no sparse file of 4 GiB here";
    }
    spec_ = make_spec(path_);
    ASSERT_EQ(FMOpenFirst(&spec_, 0, 0, 0), 0);
    ASSERT_EQ(FMSeek(&spec_, static_cast<uint32_t>(kMark - 4096)), 0);
    std::array<uint8_t, 3072> buf{};
    uint16_t got = 0;
    ASSERT_EQ(FMSeqRead(&spec_, 1024, buf.data(), &got), 0);
    ASSERT_EQ(got, 1024);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 1024, around.begin()));

    // 3072 bytes more end exactly at the mark: position 2^32 is one too far.
    const uint16_t status = FMSeqRead(&spec_, 3072, buf.data(), &got);
    if (removable()) {
        EXPECT_EQ(status, FM_BEYOND_4GIB);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(uint32_t{spec_.filePos}, kMark - 3072) << "the position stays where the record can name it";
        EXPECT_EQ(FMSeqRead(&spec_, 1, buf.data(), &got), 0) << "what lies before the mark still reads";
        EXPECT_EQ(buf[0], around[1024]);
    } else {
        ASSERT_EQ(status, 0);
        EXPECT_EQ(got, 3072);
        EXPECT_TRUE(std::equal(buf.begin(), buf.end(), around.begin() + 1024));
        ASSERT_EQ(FMSeqRead(&spec_, 3072, buf.data(), &got), 0);
        EXPECT_EQ(got, 3072);
        EXPECT_TRUE(std::equal(buf.begin(), buf.end(), around.begin() + 4096)) << "past the mark, in order";
    }
    FMClose(&spec_);
    std::filesystem::remove(path_);
}

}  // namespace
