// Every platform call of an operation sequence made to fail in turn, once
// and for good: afterwards nothing is left open, and every status is either
// success, the injected error as DOS numbers it, or one of the file
// manager's own codes that the failure explains.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dos_handle_table.h"
#include "dos_services.h"
#include "fault_injector.h"
#include "local_heap.h"
#include "open_file.h"
#include "removable_media.h"
#include "syscalls.h"
#include "wfs.h"
#include "wfs_test_support.h"

using namespace wfs_test;

namespace {

using Statuses = std::vector<uint16_t>;
using Sequence = std::function<Statuses(const TempDir&)>;

struct Scenario {
    const char* name;
    Sequence run;
};

// What the filter does with a file: first block, full blocks, close.
Statuses import_read(const TempDir& dir) {
    write_file(dir.file("in.txt"), pattern(2000));
    FileSpec spec = make_spec(dir.file("in.txt"));
    Statuses s;
    uint8_t buf[1024];
    uint16_t got = 0;
    s.push_back(FMOpenFirst(&spec, 0, 0, 0));
    if (s.back() != 0) {
        return s;  // a record whose first open failed is not used
    }
    s.push_back(FMSeqRead(&spec, 100, buf, &got));
    s.push_back(FMSeqRead(&spec, 1024, buf, &got));
    s.push_back(FMSeqRead(&spec, 1024, buf, &got));
    FMClose(&spec);
    return s;
}

Statuses positioned(const TempDir& dir) {
    write_file(dir.file("data.bin"), pattern(1000));
    FileSpec spec = make_spec(dir.file("data.bin"));
    Statuses s;
    uint8_t buf[200];
    s.push_back(FMOpenFirst(&spec, 0, 0, 1));
    if (s.back() != 0) {
        return s;  // a record whose first open failed is not used
    }
    s.push_back(FMRead(&spec, 500, 200, buf));
    s.push_back(FMWrite(&spec, 10, 5, buf));
    s.push_back(FMSeek(&spec, 50));
    s.push_back(FMSeqWrite(&spec, 10, buf, nullptr));
    s.push_back(FMGetEOF(&spec) == 1000 ? 0 : 1);
    s.push_back(FMFlush(&spec));
    s.push_back(FMSeqRead(&spec, 10, buf, nullptr));
    FMClose(&spec);
    return s;
}

Statuses create_rename_delete(const TempDir& dir) {
    write_file(dir.file("old.bin"), pattern(3));
    FileSpec spec = make_spec(dir.file("new.bin"));
    FileSpec target = make_spec(dir.file("old.bin"));
    Statuses s;
    const Bytes data = pattern(300);
    s.push_back(FMOpenFirst(&spec, 1, 0x54584554, 0));
    if (s.back() != 0) {
        return s;  // a record whose first open failed is not used
    }
    s.push_back(FMSeqWrite(&spec, 300, data.data(), nullptr));
    s.push_back(FMRename(&spec, &target));
    s.push_back(FMGetEOF(&spec) == 300 ? 0 : 1);
    s.push_back(FMDelete(&spec));
    FMClose(&spec);
    FMClose(&target);
    return s;
}

// A diskette taken out between two reads and put back: the re-open meets a
// missing file and asks the prompt (answered by the fault plan, or not at
// all), then finds the file again.
Statuses disk_out_and_back(const TempDir& dir) {
    const std::string home = dir.file("in.txt"), away = dir.file("away.txt");
    write_file(home, pattern(500));
    FileSpec spec = make_spec(home);
    Statuses s;
    uint8_t buf[100];
    s.push_back(FMOpenFirst(&spec, 0, 0, 0));
    if (s.back() != 0) {
        return s;
    }
    s.push_back(FMSeqRead(&spec, 100, buf, nullptr));
    std::rename(home.c_str(), away.c_str());
    const uint16_t out = FMSeqRead(&spec, 100, buf, nullptr);
    s.push_back(out == ptx::plat::DOSERR_FILE_NOT_FOUND && (spec.flags & FS_SLIPPERY) != 0 ? 0 : out);
    std::rename(away.c_str(), home.c_str());
    s.push_back(FMSeqRead(&spec, 100, buf, nullptr));
    FMClose(&spec);
    return s;
}

const Scenario kScenarios[] = {
    {"import_read", import_read},
    {"disk_out_and_back", disk_out_and_back},
    {"positioned", positioned},
    {"create_rename_delete", create_rename_delete},
};

std::vector<std::string> syscall_kinds() {
    std::vector<std::string> kinds;
    for (std::size_t i = 0; ptx::plat::syscall_name(i) != nullptr; ++i) {
        kinds.emplace_back(ptx::plat::syscall_name(i));
    }
    kinds.emplace_back("prompt");
    return kinds;
}

class FaultSweep : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { reset_platform(); }
    void TearDown() override { reset_platform(); }
};

TEST_P(FaultSweep, EveryCallFailingInTurnLeavesNothingOpen) {
    const bool removable = GetParam();
    const int kError = EIO;
    const uint16_t injected = ptx::plat::dos_error_from_errno(kError);
    // Success, the injected error (a read or write fault when it hits a
    // transfer), and what follows from a failure earlier in the sequence: a
    // file never created is not found (2), a create fails as a create (5020),
    // a short transfer (98, 99, 5113), a length of 0 (1).
    const std::set<uint16_t> allowed = {0,
                                        injected,
                                        ptx::plat::DOSERR_READ_FAULT,
                                        ptx::plat::DOSERR_WRITE_FAULT,
                                        1,
                                        2,
                                        FM_EOF,
                                        FM_SHORT_WRITE,
                                        FM_CREATE_FAILED,
                                        FM_POSITIONED,
                                        FM_OPEN_NO_ERRNO};
    std::size_t runs = 0;
    for (const Scenario& sc : kScenarios) {
        for (const std::string& kind : syscall_kinds()) {
            uint32_t calls = 0;
            {
                TempDir dir;
                if (removable) {
                    ptx::plat::mark_removable(dir.path().c_str());
                }
                ptx::plat::FaultInjector counter({kind, 0});
                const Statuses clean = sc.run(dir);
                calls = counter.calls(kind);
                ASSERT_EQ(clean, Statuses(clean.size(), 0)) << sc.name << " fails without a fault";
                ptx::plat::mark_removable(nullptr);
            }
            for (uint32_t nth = 1; nth <= calls; ++nth) {
                for (const bool persistent : {false, true}) {
                    SCOPED_TRACE(testing::Message() << sc.name << ": " << kind << " call " << nth
                                                    << (persistent ? " and after" : " once"));
                    TempDir dir;
                    if (removable) {
                        ptx::plat::mark_removable(dir.path().c_str());
                    }
                    const uint16_t handles = ptx::plat::dos_open_handle_count();
                    const std::size_t fds = open_fd_count();
                    const ptx::plat::LocalHeapStats heap = ptx::plat::local_heap_stats();
                    Statuses got;
                    {
                        ptx::plat::FaultInjector fault({kind, nth, persistent, kError});
                        got = sc.run(dir);
                        // The platform caches what it learnt once (such as
                        // the kind of disk), so a later run may make fewer
                        // calls than the counting one.
                        if (fault.failures() == 0) {
                            continue;
                        }
                    }
                    ++runs;
                    for (const uint16_t st : got) {
                        EXPECT_TRUE(allowed.count(st) == 1) << "status " << st;
                    }
                    EXPECT_EQ(ptx::plat::dos_open_handle_count(), handles);
                    EXPECT_EQ(open_fd_count(), fds);
                    const ptx::plat::LocalHeapStats heapAfter = ptx::plat::local_heap_stats();
                    EXPECT_EQ(heapAfter.usedBlocks, heap.usedBlocks);
                    EXPECT_EQ(heapAfter.freeBytes, heap.freeBytes);
                    ptx::plat::mark_removable(nullptr);
                    if (HasFailure()) {
                        return;  // one broken case is enough to read
                    }
                }
            }
        }
    }
    EXPECT_GT(runs, 50u);
}

INSTANTIATE_TEST_SUITE_P(Media, FaultSweep, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Removable" : "Fixed"; });

}  // namespace
