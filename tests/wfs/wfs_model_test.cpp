// Random sequences of file-manager operations on one record, checked step by
// step against a model of the file as a byte vector and a position. Seeded,
// so that a failure names the seed and the step that reproduce it.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "dos_handle_table.h"
#include "dos_services.h"
#include "open_file.h"
#include "removable_media.h"
#include "wfs.h"
#include "wfs_test_support.h"

using namespace wfs_test;

namespace {

// Drives one FileSpec through random FM calls and mirrors each on a Model, whose file is the
// expected content and whose pos is the expected sequential position. Each of 60 seeds gets a new
// file, record and model and runs 60 steps unless a check fails. After a step the position, flags
// and handle are compared; after the last one the file is read back from disk. Only the sequential
// calls and FMSeek move pos, since FMRead and FMWrite bring their own offset. The suite runs once
// on fixed and once on removable media.
struct Model {
    Bytes file;
    uint32_t pos = 0;

    // DOS semantics: a write of nothing sets the length to where it starts.
    void write(uint32_t at, const Bytes& data) {
        if (data.empty()) {
            // Works in both directions: of 10 bytes, at 4 keeps 4, while at 25 gives 25 with zeros
            // added.
            file.resize(at, 0);
            return;
        }
        if (file.size() < at + data.size()) {
            // Fills a gap with zeros: 5 bytes written at 20 into a file of 10 give 25, with bytes
            // 10 to 19 zero.
            file.resize(at + data.size(), 0);
        }
        std::copy(data.begin(), data.end(), file.begin() + at);
    }
    Bytes read(uint32_t at, uint16_t count) const {
        // Returning here also keeps the subtraction below from wrapping around when at lies past
        // the end.
        if (at >= file.size()) {
            return {};
        }
        const std::size_t n = std::min<std::size_t>(count, file.size() - at);
        return Bytes(file.begin() + at, file.begin() + at + n);
    }
};

// kOps is the number of operations and bounds the random pick. kOpNames is indexed by these
// values, so both lists must keep the same order.
enum Op { SeqRead, SeqWrite, Read, Write, Seek, GetEOF, Flush, Close, OpenAgain, kOps };
const char* const kOpNames[] = {"SeqRead", "SeqWrite", "Read", "Write", "Seek",
                                "GetEOF",  "Flush",    "Close", "OpenAgain"};

class FileModel : public ::testing::TestWithParam<bool> {};

TEST_P(FileModel, RandomOperationSequencesAgreeWithTheModel) {
    const bool removable = GetParam();
    reset_platform();
    TempDir dir;
    if (removable) {
        ASSERT_TRUE(ptx::plat::mark_removable(dir.path().c_str()));
    }
    const uint16_t handles = ptx::plat::dos_open_handle_count();

    for (uint32_t seed = 1; seed <= 60; ++seed) {
        // A new engine for each seed makes its sequence independent of the seeds run before it.
        std::mt19937 rng(seed);
        auto pick = [&rng](uint32_t lo, uint32_t hi) {
            return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
        };
        const std::string path = dir.file("m" + std::to_string(seed));
        Model model;
        model.file = pattern(pick(0, 3000), seed);
        write_file(path, model.file);
        FileSpec spec = make_spec(path, 0xC000);
        ASSERT_EQ(FMOpenFirst(&spec, 0, 0, 1), 0);

        std::ostringstream log;
        bool held = false;  // a removable record holds a handle only after FMOpenAgain, until used
        for (int step = 0; step < 60; ++step) {
            const Op op = static_cast<Op>(pick(0, kOps - 1));
            // One pick in eleven ranges up to 5000 and so can land past the end; the others stay
            // within the file, its end included.
            const uint32_t at = pick(0, 10) == 0 ? pick(0, 5000) : pick(0, static_cast<uint32_t>(model.file.size()));
            const auto count = static_cast<uint16_t>(pick(0, 10) == 0 ? 0 : pick(1, 1500));
            log << kOpNames[op] << "(" << at << "," << count << ") ";
            SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << log.str());

            // The eight bytes beyond count stay 0xEE unless a read stores too much.
            Bytes buf(count + 8u, 0xEE);
            uint16_t got = 0xBEEF;
            switch (op) {
            case SeqRead: {
                const Bytes want = model.read(model.pos, count);
                // A short sequential read still counts as FM_OK. FM_EOF is due when nothing is
                // delivered, which includes a count of zero.
                EXPECT_EQ(FMSeqRead(&spec, count, buf.data(), &got), want.empty() ? FM_EOF : FM_OK);
                // Must stop the test on a mismatch, because got is used as an offset into buf
                // below.
                ASSERT_EQ(got, want.size());
                EXPECT_TRUE(std::equal(want.begin(), want.end(), buf.begin()));
                EXPECT_TRUE(std::all_of(buf.begin() + got, buf.end(), [](uint8_t b) { return b == 0xEE; }));
                model.pos += got;
                break;
            }
            case SeqWrite: {
                const Bytes data = pattern(count, seed * 100 + static_cast<uint32_t>(step));
                EXPECT_EQ(FMSeqWrite(&spec, count, data.data(), &got), FM_OK);
                EXPECT_EQ(got, count);
                model.write(model.pos, data);
                model.pos += count;
                break;
            }
            case Read: {
                const Bytes want = model.read(at, count);
                // A zero count is tested first, as an empty want would otherwise match it and give
                // FM_OK. A partial read is a failure here: 10 bytes at 95 of a 100-byte file
                // expect FM_POSITIONED.
                const uint16_t expected = count == 0 ? FM_EOF : want.size() == count ? FM_OK : FM_POSITIONED;
                EXPECT_EQ(FMRead(&spec, at, count, buf.data()), expected);
                if (expected == FM_OK) {
                    EXPECT_TRUE(std::equal(want.begin(), want.end(), buf.begin()));
                }
                break;
            }
            case Write: {
                const Bytes data = pattern(count, seed * 1000 + static_cast<uint32_t>(step));
                EXPECT_EQ(FMWrite(&spec, at, count, data.data()), FM_OK);
                model.write(at, data);
                break;
            }
            case Seek:
                EXPECT_EQ(FMSeek(&spec, at), FM_OK);
                model.pos = at;
                break;
            case GetEOF:
                EXPECT_EQ(FMGetEOF(&spec), model.file.size());
                break;
            case Flush:
                EXPECT_EQ(FMFlush(&spec), FM_OK);
                break;
            case Close:
                FMClose(&spec);
                EXPECT_EQ(uint16_t{spec.handle}, 0);
                break;
            case OpenAgain:
                EXPECT_EQ(FMOpenAgain(&spec), FM_OK);
                EXPECT_NE(uint16_t{spec.handle}, 0);
                break;
            case kOps:
                break;
            }
            // The record after every step.
            EXPECT_EQ(uint32_t{spec.filePos}, model.pos);
            EXPECT_EQ(uint16_t{spec.flags}, removable ? 0xC000 | FS_WRITE | FS_SLIPPERY : 0xC000 | FS_WRITE);
            if (spec.handle != 0) {
                EXPECT_EQ(handle_position(uint16_t{spec.handle}), uint32_t{spec.filePos});
            }
            // FMSeek moves an open handle but neither opens nor closes it.
            held = op == OpenAgain || (op == Seek && held);
            if (removable) {
                EXPECT_EQ(uint16_t{spec.handle} != 0, held);
            }
            // Later steps would compare with a model that has already parted from the file, so the
            // run ends at the first failing step.
            if (HasFailure()) {
                FMClose(&spec);
                return;
            }
        }
        // Closing first lets the handle count return to its starting value before it is compared.
        FMClose(&spec);
        EXPECT_EQ(read_file(path), model.file) << "seed " << seed;
        EXPECT_EQ(ptx::plat::dos_open_handle_count(), handles);
    }
    reset_platform();
}

INSTANTIATE_TEST_SUITE_P(Media, FileModel, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Removable" : "Fixed"; });

}  // namespace
