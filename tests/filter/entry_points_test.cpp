// The entry points as a host meets them: the version check, failed opens
// that leave nothing behind, the limit on open imports, handles that are not
// live imports, buffers below the minimum, and read faults during an import.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>


#include "fault_injector.h"
#include "conversion_model.h"
#include "import_harness.h"
#include "scripted_user.h"

namespace ptxtest {
namespace {

struct InfoRow {
    int16_t version;
    int16_t expected;
};

void PrintTo(const InfoRow& row, std::ostream* os) { *os << "version " << row.version; }

class FilterInfo : public testing::TestWithParam<InfoRow> {};

TEST_P(FilterInfo, OnlyVersionTwoIsServedAndNothingPointedToChanges) {
    char ini[4] = "ini";
    uint16_t pref = 0x1234, types = 0x5678;
    EXPECT_EQ(GETFILTERINFO(GetParam().version, ini, &pref, &types), GetParam().expected);
    EXPECT_STREQ(ini, "ini");
    EXPECT_EQ(pref, 0x1234);
    EXPECT_EQ(types, 0x5678);
    EXPECT_EQ(GETFILTERINFO(GetParam().version, nullptr, nullptr, nullptr), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FilterInfo,
                         testing::Values(InfoRow{2, 1}, InfoRow{0, 0}, InfoRow{1, 0}, InfoRow{3, 0},
                                         InfoRow{-1, 0}));

struct HeapAndHandles {
    PtxHeapInfo heap{};
    uint16_t handles = 0;
    static HeapAndHandles now() {
        HeapAndHandles h;
        ptxplat_heap_info(&h.heap);
        h.handles = ptxplat_open_handles();
        return h;
    }
    bool operator==(const HeapAndHandles& o) const {
        return heap.usedBlocks == o.heap.usedBlocks && heap.freeBytes == o.heap.freeBytes &&
               heap.largestFree == o.heap.largestFree && handles == o.handles;
    }
};

// Opens with a scripted user answering the dialog.
uint16_t openScripted(const std::string& path, const std::string& script, uint16_t* handle) {
    const FileSpec spec = fileSpecFor(path);
    auto actions = ptx::ScriptedUser::parse(script, nullptr);
    EXPECT_TRUE(actions.has_value());
    ptx::ScriptedUser user(std::move(*actions));
    const PtxUser view = user.user();
    ptxplat_set_user(&view);
    const uint16_t status = OPENTEXTIMPORT(&spec, handle, nullptr, 0);
    ptxplat_set_user(nullptr);
    return status;
}

struct FailedOpenRow {
    const char* name;
    const char* file;  // null: no such file
    const char* script;
    uint16_t status;
};

void PrintTo(const FailedOpenRow& row, std::ostream* os) { *os << row.name; }

class FailedOpen : public testing::TestWithParam<FailedOpenRow> {};

TEST_P(FailedOpen, ReturnsItsStatusAndLeavesHeapAndHandlesAsTheyWere) {
    const FailedOpenRow& row = GetParam();
    TempDir dir;
    const std::string path = row.file ? dir.write("t.txt", row.file) : dir.path() + "/missing.txt";
    const HeapAndHandles before = HeapAndHandles::now();
    uint16_t handle = 0;
    EXPECT_EQ(openScripted(path, row.script, &handle), row.status);
    EXPECT_TRUE(HeapAndHandles::now() == before);
    // What the failed open left in the handle location is no import.
    uint8_t buf[PLAINTX_MIN_BUFFER];
    EXPECT_EQ(GETTEXTIMPORTTOKEN(handle, buf, sizeof buf), IT_ERROR);
    EXPECT_EQ(buf[0] | buf[1] << 8, PTX_INVALID_HANDLE);
    EXPECT_EQ(CLOSETEXTIMPORT(handle), 0);
    EXPECT_TRUE(HeapAndHandles::now() == before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedOpen,
    testing::Values(FailedOpenRow{"Missing", nullptr, "click 1", 2}, FailedOpenRow{"Empty", "", "click 1", 98},
                    FailedOpenRow{"Binary", "\x01\x02\x03\x07\x08\x0b\x0c\x0e\x0f\x10", "click 1", PTX_NOT_TEXT},
                    FailedOpenRow{"Cancelled", "text", "click 2", PTX_CANCELLED},
                    FailedOpenRow{"ScriptRunsOut", "text", "click 3", PTX_CANCELLED}),
    [](const testing::TestParamInfo<FailedOpenRow>& info) { return std::string(info.param.name); });

TEST(OpenImports, TheNinthFailsAndTheOthersGoOnUnharmed) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 9; ++i) paths.push_back(dir.write("f" + std::to_string(i), "file " + std::to_string(i)));
    const HeapAndHandles before = HeapAndHandles::now();
    std::vector<uint16_t> handles;
    for (int i = 0; i < 8; ++i) {
        uint16_t h = 0;
        ASSERT_EQ(openScripted(paths[static_cast<std::size_t>(i)], "click 1", &h), 0) << "import " << i;
        handles.push_back(h);
    }
    uint16_t ninth = 0xBEEF;
    EXPECT_EQ(openScripted(paths[8], "click 1", &ninth), PTX_NO_MEMORY);
    EXPECT_EQ(ninth, 0xBEEF) << "a refused open must not store a handle";

    uint8_t buf[256];
    for (int i = 0; i < 8; ++i) {
        const uint16_t h = handles[static_cast<std::size_t>(i)];
        EXPECT_EQ(GETTEXTIMPORTTOKEN(h, buf, sizeof buf), IT_TAB_RULER);
        ASSERT_EQ(GETTEXTIMPORTTOKEN(h, buf, sizeof buf), IT_STRING);
        EXPECT_STREQ(reinterpret_cast<char*>(buf), ("file " + std::to_string(i)).c_str());
        EXPECT_EQ(GETTEXTIMPORTTOKEN(h, buf, sizeof buf), IT_END_OF_FILE);
    }
    for (uint16_t h : handles) EXPECT_EQ(CLOSETEXTIMPORT(h), 0);
    EXPECT_TRUE(HeapAndHandles::now() == before);
}

TEST(Handles, OnlyLiveImportsAreServedAndNoMemoryIsTouched) {
    TempDir dir;
    const std::string path = dir.write("t.txt", "some text");
    uint16_t live = 0;
    ASSERT_EQ(openScripted(path, "click 1", &live), 0);
    uint16_t closed = 0;
    ASSERT_EQ(openScripted(path, "click 1", &closed), 0);
    ASSERT_EQ(CLOSETEXTIMPORT(closed), 0);
    const HeapAndHandles before = HeapAndHandles::now();

    // Never issued, closed, zero, an address inside the live record, and the
    // largest value: each gets status 6 and nothing changes.
    for (const uint16_t bad : {uint16_t{0}, closed, static_cast<uint16_t>(live + 2), uint16_t{1}, uint16_t{0xFFFF}}) {
        if (bad == live) continue;
        uint8_t buf[PLAINTX_MIN_BUFFER + 4];
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(GETTEXTIMPORTTOKEN(bad, buf, PLAINTX_MIN_BUFFER), IT_ERROR) << bad;
        EXPECT_EQ(buf[0] | buf[1] << 8, PTX_INVALID_HANDLE);
        for (std::size_t i = 2; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xEE);
        // A payload only where it fits.
        uint8_t one = 0xEE;
        EXPECT_EQ(GETTEXTIMPORTTOKEN(bad, &one, 1), IT_ERROR);
        EXPECT_EQ(one, 0xEE);
        EXPECT_EQ(GETTEXTIMPORTTOKEN(bad, nullptr, 0), IT_ERROR);
        EXPECT_EQ(CLOSETEXTIMPORT(bad), 0);
    }
    EXPECT_TRUE(HeapAndHandles::now() == before);
    // The live import never noticed.
    uint8_t buf[256];
    EXPECT_EQ(GETTEXTIMPORTTOKEN(live, buf, sizeof buf), IT_TAB_RULER);
    EXPECT_EQ(GETTEXTIMPORTTOKEN(live, buf, sizeof buf), IT_STRING);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "some text");
    EXPECT_EQ(CLOSETEXTIMPORT(live), 0);
    // Closing twice is harmless.
    EXPECT_EQ(CLOSETEXTIMPORT(live), 0);
}

TEST(Buffers, BelowTheMinimumGetAnErrorAndNothingPastTheirSize) {
    TempDir dir;
    uint16_t h = 0;
    ASSERT_EQ(openScripted(dir.write("t.txt", "abc"), "click 1", &h), 0);
    for (const uint16_t size : {0, 1, 2, 3, 33, 81}) {
        uint8_t buf[PLAINTX_MIN_BUFFER + 8];
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(GETTEXTIMPORTTOKEN(h, buf, size), IT_ERROR) << size;
        if (size >= 2) {
            EXPECT_EQ(buf[0] | buf[1] << 8, PTX_BUFFER_TOO_SMALL);
        }
        for (std::size_t i = size >= 2 ? 2 : 0; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xEE) << size;
    }
    EXPECT_EQ(GETTEXTIMPORTTOKEN(h, nullptr, 4096), IT_ERROR);
    // The import itself is unharmed: the preamble comes first still.
    uint8_t buf[PLAINTX_MIN_BUFFER];
    EXPECT_EQ(GETTEXTIMPORTTOKEN(h, buf, sizeof buf), IT_TAB_RULER);
    EXPECT_EQ(GETTEXTIMPORTTOKEN(h, buf, sizeof buf), IT_STRING);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "abc");
    EXPECT_EQ(CLOSETEXTIMPORT(h), 0);
}

// A read fault during the import: the text before it goes out, a call that
// had written nothing reports the status, and once reads succeed again the
// text goes on where it stopped, with nothing lost or repeated.
TEST(ReadFaults, ReportedWhenNothingWasWrittenThenForgottenWhenReadsRecover) {
    TempDir dir;
    std::string file;
    for (int i = 0; file.size() < 150000; ++i) file += "line " + std::to_string(i) + "\r\n";
    const std::string path = dir.write("t.txt", file);
    std::string expected;
    for (char c : file) {
        if (c != '\n') expected += c;
    }

    for (const bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "lasting fault" : "passing fault");
        uint16_t h = 0;
        ASSERT_EQ(openScripted(path, "click 1", &h), 0);
        uint8_t buf[4096];
        ASSERT_EQ(GETTEXTIMPORTTOKEN(h, buf, sizeof buf), IT_TAB_RULER);
        std::string text;
        int errors = 0;
        uint16_t firstStatus = 0;
        std::optional<ptx::plat::FaultInjector> fault;
        fault.emplace(ptx::plat::FaultPlan{.kind = "read", .nth = 1, .persistent = persistent, .error = 5});
        for (int call = 0; call < 1000; ++call) {
            const uint16_t code = GETTEXTIMPORTTOKEN(h, buf, sizeof buf);
            if (code == IT_END_OF_FILE) break;
            if (code == IT_ERROR) {
                // The file layer's status, passed on; a lasting fault answers
                // the same every time.
                const uint16_t status = static_cast<uint16_t>(buf[0] | buf[1] << 8);
                if (errors == 0) firstStatus = status;
                EXPECT_NE(status, 0);
                EXPECT_NE(status, FM_EOF);
                EXPECT_EQ(status, firstStatus);
                if (++errors == 3) fault.reset();
                continue;
            }
            ASSERT_EQ(code, IT_STRING);
            text += reinterpret_cast<char*>(buf);
        }
        fault.reset();
        if (persistent) {
            EXPECT_EQ(errors, 3);
        } else {
            EXPECT_LE(errors, 1);  // only when the fault met a call at its first take
        }
        EXPECT_EQ(text, expected);
        EXPECT_EQ(CLOSETEXTIMPORT(h), 0);
    }
}

// A file on removable media whose disk is taken out right after the open,
// so that every read after the first block fails until it is put back. What
// the fault interrupts waits for the text that follows instead of being
// decided on the failure: the CR whose look-ahead cannot read, the indent of
// a joined line that runs into the next block, a run of spaces that does.
// The host sees the text up to that point, then IT_ERROR, and once the disk
// is back the rest: the whole is the text of the file without the fault.
struct DiskOutRow {
    const char* name;
    Options opts;
    std::string file;   // the first 100 bytes are the first block
    std::string first;  // the text before the fault
};

void PrintTo(const DiskOutRow& row, std::ostream* os) { *os << row.name; }

class DiskOut : public testing::TestWithParam<DiskOutRow> {};

TEST_P(DiskOut, WhatTheFaultInterruptsWaitsAndTheTextIsAsWithoutIt) {
    const DiskOutRow& row = GetParam();
    TempDir dir;
    ASSERT_EQ(ptxplat_mark_removable(dir.path().c_str()), 0);
    const std::string path = dir.write("t.txt", row.file);
    const std::string away = dir.path() + "/away.txt";
    uint16_t h = 0;
    ASSERT_EQ(openScripted(path, dialogScript(row.opts), &h), 0);
    ASSERT_EQ(std::rename(path.c_str(), away.c_str()), 0);  // the disk is taken out

    uint8_t buf[256];
    ASSERT_EQ(GETTEXTIMPORTTOKEN(h, buf, sizeof buf), IT_TAB_RULER);
    ASSERT_EQ(GETTEXTIMPORTTOKEN(h, buf, sizeof buf), IT_STRING);
    std::string text = reinterpret_cast<char*>(buf);
    EXPECT_EQ(text, row.first);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(GETTEXTIMPORTTOKEN(h, buf, sizeof buf), IT_ERROR);
        const uint16_t status = static_cast<uint16_t>(buf[0] | buf[1] << 8);
        EXPECT_NE(status, 0);
        EXPECT_NE(status, FM_EOF);
    }

    ASSERT_EQ(std::rename(away.c_str(), path.c_str()), 0);  // and put back
    for (uint16_t code = GETTEXTIMPORTTOKEN(h, buf, sizeof buf); code != IT_END_OF_FILE;
         code = GETTEXTIMPORTTOKEN(h, buf, sizeof buf)) {
        ASSERT_EQ(code, IT_STRING);
        text += reinterpret_cast<char*>(buf);
    }
    EXPECT_EQ(text, modelText(row.file, row.opts));
    EXPECT_EQ(CLOSETEXTIMPORT(h), 0);
    ptxplat_mark_removable(nullptr);
}

const std::string kA97 = std::string(97, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, DiskOut,
    testing::Values(
        // CR LF end the block: without the fault the CR becomes a space; on
        // the failure it would have been kept, or a '<' after it missed.
        DiskOutRow{"CrBeforeTheBlockEnd", {.stripCR = true}, kA97 + "aa\r\nnext line\r\n", kA97 + "aa"},
        DiskOutRow{"CrBeforeTheBlockEndKeepTables", {.stripCR = true, .tablesLists = true},
                   kA97 + "aa\r\nnext line\r\n", kA97 + "aa"},
        DiskOutRow{"CrBeforeATag", {.stripCR = true}, kA97 + "aa\r\n<B>bold\r\n", kA97 + "aa"},
        // The joined line's indent runs into the next block: the rest of it
        // is skipped when the read succeeds, not written.
        DiskOutRow{"IndentAcrossTheBlockEnd", {.stripCR = true}, kA97 + "\r\n    next\r\n", kA97 + " "},
        // Two of six spaces lie in the first block: they stay one run, one TAB.
        DiskOutRow{"SpacesAcrossTheBlockEnd", {.spaces = 3}, kA97 + "a      b", kA97 + "a"}),
    [](const testing::TestParamInfo<DiskOutRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ptxtest
