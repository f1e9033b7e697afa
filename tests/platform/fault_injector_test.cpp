/*
 * Checks the FaultInjector, which wraps the system call table while it lives, counts calls by name
 * and fails the ones its spec selects. The tests cover which calls fail, that the table's former
 * entries are called through and put back, and that a failed close still frees its descriptor. The
 * last one shows that failure points outside the table share the same counting.
 */
#include "fault_injector.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "syscalls.h"

namespace {

using namespace ptx::plat;

int g_fakeCalls = 0;
int fake_close(int) {
    ++g_fakeCalls;
    return 0;
}

// nth counts from 1, and 0 fails nothing though calls are still counted. With 3 and persistent,
// two calls pass and the other four of six fail, while 9 is never reached.
TEST(FaultInjectorTest, FailsTheNthCallOnceOrFromThenOn) {
    struct Row {
        uint32_t nth;
        bool persistent;
        const char* outcome;  // of six calls: '.' passes, 'x' fails
    } rows[] = {
        {0, false, "......"}, {1, false, "x....."}, {3, false, "..x..."},
        {3, true, "..xxxx"},  {9, true, "......"},
    };
    for (const Row& r : rows) {
        std::string got;
        FaultInjector faults({"stat", r.nth, r.persistent, ENOTDIR});
        for (int i = 0; i < 6; ++i) {
            struct stat st {};
            errno = 0;
            const bool failed = sys().stat("/", &st) != 0;
            got += failed ? 'x' : '.';
            if (failed) {
                EXPECT_EQ(errno, ENOTDIR);
            }
        }
        EXPECT_EQ(got, r.outcome) << r.nth << (r.persistent ? " persistent" : " once");
        EXPECT_EQ(faults.calls("stat"), 6u);
        EXPECT_EQ(faults.failures(),
                  static_cast<uint32_t>(std::count(got.begin(), got.end(), 'x')));
        EXPECT_EQ(faults.calls("fstat"), 0u);
    }
}

TEST(FaultInjectorTest, RestoresWhatWasInTheTableAndPassesCallsToIt) {
    void* const original = syscall_get("close");
    ASSERT_EQ(original, syscall_default("close"));
    ASSERT_TRUE(syscall_set("close", reinterpret_cast<void*>(&fake_close)));
    {
        // The spec fails nothing and names another call, yet close is wrapped and counted too.
        FaultInjector faults({"open", 0});
        EXPECT_NE(syscall_get("close"), reinterpret_cast<void*>(&fake_close));
        EXPECT_EQ(sys().close(12345), 0) << "the wrapper calls the replaced entry";
        EXPECT_EQ(faults.calls("close"), 1u);
    }
    EXPECT_EQ(g_fakeCalls, 1);
    EXPECT_EQ(syscall_get("close"), reinterpret_cast<void*>(&fake_close));
    syscall_reset_all();
    EXPECT_EQ(syscall_get("close"), original);
    EXPECT_FALSE(syscall_set("nosuchcall", nullptr));
    EXPECT_EQ(syscall_get("nosuchcall"), nullptr);
    for (std::size_t i = 0; const char* name = syscall_name(i); ++i) {
        EXPECT_EQ(syscall_get(name), syscall_default(name)) << name;
    }
}

TEST(FaultInjectorTest, AFailedCloseStillReleasesTheDescriptor) {
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        // The wrapper has to release the descriptor and still report failure; otherwise a sweep
        // that counts descriptors would find leaks that came from the injector.
        FaultInjector faults({"close", 1});
        EXPECT_EQ(sys().close(fd), -1);
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "close(2) frees the descriptor even when it fails";
}

TEST(FaultInjectorTest, OtherFailurePointsAskByKind) {
    EXPECT_FALSE(fault_hit("LocalAlloc")) << "nothing armed";
    FaultInjector faults({"DialogBox", 2, false});
    // A probe counts as a call just as fault_hit does: the second is hit, the third passes. The
    // LocalAlloc question above came before the injector existed, so it is missing from the
    // counts.
    EXPECT_EQ(fault_probe("DialogBox"), FaultHit::None);
    EXPECT_EQ(fault_probe("DialogBox"), FaultHit::Once);
    EXPECT_FALSE(fault_hit("DialogBox"));
    EXPECT_FALSE(fault_hit("LocalAlloc"));
    EXPECT_FALSE(fault_hit("future kind"));
    EXPECT_EQ(faults.calls("DialogBox"), 3u);
    EXPECT_EQ(faults.calls("LocalAlloc"), 1u);
    EXPECT_EQ(faults.calls("future kind"), 1u);
    EXPECT_EQ(faults.failures(), 1u);
}

}  // namespace
