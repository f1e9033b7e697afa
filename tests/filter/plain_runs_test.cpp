// The text loop's bulk passes against the character-by-character loop, call
// by call: the same import run with the passes and without them must give
// the same token, the same bytes in the whole buffer and the same state after
// every call (the character source's position, lastChar, bKeptLastCR, the
// carried spaces and, where the options read them, the run flags and
// tabsThisLine), over random text dense in the bytes the passes stop at.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "filter.h"
#include "import_harness.h"
#include "live_imports.h"
#include "local_heap.h"
#include "plain_runs.h"
#include "scan_kernels.h"
#include "support/every_kernel.h"
#include "scripted_user.h"

namespace ptxtest {
namespace {

// Text in which almost every few bytes one is a byte that some option looks
// at: runs of one to twelve spaces, tabs, CR LF and its variants (CR LF LF,
// LF CR, a CR or LF alone), indented and empty lines, hyphens and spaces at
// line ends, '<' tags and lone '<', with stretches of plain letters long
// enough for the wide scan between them.
std::string stopRichText(uint32_t seed, std::size_t length) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::string out;
    while (out.size() < length) {
        switch (pick(16)) {
        case 0: out += std::string(static_cast<std::size_t>(1 + pick(12)), ' '); break;
        case 1: out += std::string(static_cast<std::size_t>(1 + pick(3)), ' '); break;
        case 2: out += "\r\n"; break;
        case 3: out += pick(2) ? "\r\n\r\n" : "\r\n\n"; break;
        case 4: out += pick(3) == 0 ? "\n\r" : (pick(2) ? "\r" : "\n"); break;
        case 5: out += pick(2) ? "\t" : "\t\t"; break;
        case 6: out += "\r\n" + std::string(static_cast<std::size_t>(1 + pick(6)), pick(4) ? ' ' : '\t'); break;
        case 7: out += pick(2) ? "-\r\n" : " \r\n"; break;
        case 8: out += pick(2) ? "<B>" : (pick(2) ? "\r\n<i a tag>" : "<"); break;
        case 9: out += static_cast<char>(0x80 + pick(128)); break;
        case 10: out += std::string(static_cast<std::size_t>(20 + pick(70)), static_cast<char>('a' + pick(26))); break;
        default: out += "word"; out += ' '; break;
        }
    }
    return out.substr(0, length);
}

// Text whose stops fall where a pass that judges 64 bytes at a time must cut
// its window: lines of every length from 0 to 140 (so that CRs come at every
// place of a window, its last bytes included), runs of 1 to 90 spaces (past
// every threshold and past a whole window), indents of blanks and LFs longer
// than a window after a line end, CR CR, CR LF LF and LF CR, a hyphen or a
// space before a line end, tabs after tabs, spaces and line ends, and '<'
// after a line end or alone.
std::string windowEdgeText(uint32_t seed, std::size_t length) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::string out;
    while (out.size() < length) {
        const int lineLength = pick(4) == 0 ? pick(141) : 30 + pick(40);
        std::string line;
        while (static_cast<int>(line.size()) < lineLength) {
            switch (pick(12)) {
            case 0: line += std::string(static_cast<std::size_t>(1 + pick(pick(3) ? 10 : 90)), ' '); break;
            case 1: line += pick(2) ? "\t" : " \t"; break;
            case 2: line += '<'; break;
            case 3: line += static_cast<char>(0x80 + pick(128)); break;
            default: line += static_cast<char>('a' + pick(26)); break;
            }
        }
        out += line.substr(0, static_cast<std::size_t>(lineLength));
        switch (pick(10)) {
        case 0: out += "-\r\n"; break;
        case 1: out += " \r\n"; break;
        case 2: out += "\r\n\n"; break;
        case 3: out += "\r\r\n"; break;
        case 4: out += "\n\r"; break;
        case 5: out += "\r\n" + std::string(static_cast<std::size_t>(1 + pick(80)), " \t\n"[pick(pick(2) ? 1 : 3)]); break;
        case 6: out += "\r\n<"; break;
        default: out += "\r\n"; break;
        }
    }
    return out.substr(0, length);
}

// Table rows and short lines, several to a 64-byte window: cells apart by
// tabs and by runs of two to six spaces (a run of three counts, and so does a
// tab after three spaces), so that whether a line counts two depends on how
// its counts and its CRs come one after another; rows that start with a
// blank, a tab or a '<', empty rows, rows that end in a space, a hyphen or a
// tab, and now and then a CR LF LF, a CR alone or a LF alone.
std::string tableRowText(uint32_t seed, std::size_t length) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::string out;
    while (out.size() < length) {
        switch (pick(8)) {
        case 0: out += ' '; break;
        case 1: out += '\t'; break;
        case 2: out += '<'; break;
        default: break;
        }
        const int cells = pick(5);
        for (int c = 0; c < cells; ++c) {
            out += std::string(static_cast<std::size_t>(1 + pick(8)), static_cast<char>('a' + pick(26)));
            switch (pick(6)) {
            case 0: out += '\t'; break;
            case 1: out += "\t\t"; break;
            case 2: out += std::string(static_cast<std::size_t>(2 + pick(5)), ' '); break;
            case 3: out += "   \t"; break;
            default: out += ' '; break;
            }
        }
        switch (pick(12)) {
        case 0: out += "-\r\n"; break;
        case 1: out += " \r\n"; break;
        case 2: out += "\t\r\n"; break;
        case 3: out += "\r\n\n"; break;
        case 4: out += pick(2) ? "\r" : "\n"; break;
        default: out += "\r\n"; break;
        }
    }
    return out.substr(0, length);
}

struct Snapshot {
    int lastChar, twoSpaces, threeSpaces, tabsThisLine, keptLastCR;
    int fileBufCnt, cursor, fError;
    uint32_t filePos;
    int carried;
    bool blanksPending;
};

Snapshot snapshot(uint16_t handle, bool runsCounted) {
    const ptx::filter::LiveImport live = ptx::filter::findLiveImport(handle);
    const ImportState* s = live.pState;
    Snapshot snap{};
    snap.lastChar = s->lastChar;
    if (runsCounted) {
        snap.twoSpaces = s->bTwoSpaces;
        snap.threeSpaces = s->bThreeSpaces;
        snap.tabsThisLine = s->tabsThisLine;
    }
    snap.keptLastCR = s->bKeptLastCR;
    // Where nothing is left in the block, the cursor says nothing.
    snap.fileBufCnt = s->fileBufCnt > 0 ? s->fileBufCnt : 0;
    snap.cursor = s->fileBufCnt > 0 ? s->pFileBuf - ptx::plat::near_addr(s->FileBuf) : 0;
    snap.fError = s->fError;
    snap.filePos = s->fileSpec.filePos;
    snap.carried = live.carried->nbrSpaces;
    snap.blanksPending = live.carried->blanksPending;
    return snap;
}

std::string describe(const Snapshot& s) {
    std::ostringstream out;
    out << "lastChar " << s.lastChar << " two " << s.twoSpaces << " three " << s.threeSpaces << " tabs "
        << s.tabsThisLine << " kept " << s.keptLastCR << " left " << s.fileBufCnt << " at " << s.cursor
        << " fError " << s.fError << " filePos " << s.filePos << " carried " << s.carried << " pending "
        << s.blanksPending;
    return out.str();
}

bool operator==(const Snapshot& a, const Snapshot& b) { return describe(a) == describe(b); }

uint16_t open(const std::string& path, const Options& opts) {
    auto actions = ptx::ScriptedUser::parse(dialogScript(opts), nullptr);
    ptx::ScriptedUser user(std::move(*actions));
    const PtxUser view = user.user();
    ptxplat_set_user(&view);
    const FileSpec spec = fileSpecFor(path);
    uint16_t handle = 0;
    const uint16_t status = OPENTEXTIMPORT(&spec, &handle, nullptr, 0);
    ptxplat_set_user(nullptr);
    return status == 0 ? handle : 0;
}

// Runs the import of path twice side by side, one call of each in turn: with
// the bulk passes of the kernel in use and with the character loop alone.
// Returns the number of calls compared, or -1 when the file is no text.
int compareCallByCall(const std::string& path, const Options& opts, uint16_t bufSize) {
    const uint16_t fast = open(path, opts);
    const uint16_t slow = open(path, opts);
    if (fast == 0 || slow == 0) {
        if (fast) CLOSETEXTIMPORT(fast);
        if (slow) CLOSETEXTIMPORT(slow);
        return -1;
    }
    // Without "Keep tables" nothing reads the run flags or tabsThisLine, and
    // with spaces left as they are the passes do not keep them.
    const bool runsCounted = opts.tablesLists || opts.spaces > 0;
    std::vector<uint8_t> a(bufSize), b(bufSize);
    int calls = 0;
    for (;; ++calls) {
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = b[i] = static_cast<uint8_t>(i * 37 + 11);
        const uint16_t codeA = GETTEXTIMPORTTOKEN(fast, a.data(), bufSize);
        ptx::filter::setPlainRuns(false);
        const uint16_t codeB = GETTEXTIMPORTTOKEN(slow, b.data(), bufSize);
        ptx::filter::setPlainRuns(true);
        EXPECT_EQ(codeA, codeB) << "call " << calls;
        EXPECT_TRUE(a == b) << "call " << calls << ": the buffers differ";
        const Snapshot sa = snapshot(fast, runsCounted), sb = snapshot(slow, runsCounted);
        EXPECT_TRUE(sa == sb) << "call " << calls << "\n  bulk:      " << describe(sa)
                              << "\n  character: " << describe(sb);
        if (codeA != codeB || a != b || !(sa == sb)) break;
        if (codeA == IT_END_OF_FILE || codeA == IT_ERROR) break;
    }
    CLOSETEXTIMPORT(fast);
    CLOSETEXTIMPORT(slow);
    return calls;
}

std::vector<Options> optionSets() {
    std::vector<Options> sets;
    for (const int spaces : {0, 3, 4, 8, 64, 65, 79}) {
        sets.push_back({.spaces = spaces});
        sets.push_back({.stripCR = true, .spaces = spaces});
        sets.push_back({.stripCR = true, .tablesLists = true, .spaces = spaces});
    }
    sets.push_back({.stripCR = true, .tablesLists = true, .mono = true, .spaces = 3});
    return sets;
}

// The calls compared for one file under every option set and buffer size;
// it stops at the first difference.
int compareUnderEveryOptionSet(const std::string& path, uint32_t seed, std::initializer_list<uint16_t> bufSizes) {
    int compared = 0;
    for (const Options& opts : optionSets()) {
        for (const uint16_t bufSize : bufSizes) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " strip " + std::to_string(opts.stripCR) + " tables " +
                         std::to_string(opts.tablesLists) + " spaces " + std::to_string(opts.spaces) + " bufSize " +
                         std::to_string(bufSize));
            const int calls = compareCallByCall(path, opts, bufSize);
            if (calls < 0) break;  // drew too few text bytes at its start
            compared += calls;
            if (testing::Test::HasFailure()) return compared;
        }
    }
    return compared;
}

class PlainRunsTest : public ptx::test::EveryKernel {};

TEST_P(PlainRunsTest, EveryCallLeavesWhatTheCharacterLoopLeaves) {
    TempDir dir;
    int compared = 0;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        const std::size_t length = seed <= 4 ? 100 + 1024 * seed + seed * 7 : 200 + seed * 431;
        const std::string path = dir.write("runs.txt", stopRichText(seed, length));
        compared += compareUnderEveryOptionSet(path, seed, {82, 83, 97, 100, 131, 257, 1000, 4096, 65535});
        if (testing::Test::HasFailure()) return;
    }
    EXPECT_GT(compared, 10000);
}

TEST_P(PlainRunsTest, WindowEdgesLeaveWhatTheCharacterLoopLeaves) {
    TempDir dir;
    int compared = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const std::string path = dir.write("edges.txt", windowEdgeText(seed, 1500 + seed * 977));
        compared += compareUnderEveryOptionSet(path, seed, {82, 97, 131, 160, 1000, 65535});
        if (testing::Test::HasFailure()) return;
    }
    EXPECT_GT(compared, 2000);
}

TEST_P(PlainRunsTest, TableRowsLeaveWhatTheCharacterLoopLeaves) {
    TempDir dir;
    int compared = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const std::string path = dir.write("rows.txt", tableRowText(seed, 1200 + seed * 1553));
        compared += compareUnderEveryOptionSet(path, seed, {82, 131, 1000, 65535});
        if (testing::Test::HasFailure()) return;
    }
    EXPECT_GT(compared, 2000);
}

PTX_ON_EVERY_KERNEL(PlainRunsTest);

}  // namespace
}  // namespace ptxtest
