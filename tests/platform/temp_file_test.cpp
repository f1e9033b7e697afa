/*
 * Checks GetTempFileName against a real scratch directory: with number 0 it must create a new
 * empty file and return a nonzero number, with a given number it only composes the name. The
 * fixture points TMPDIR at that directory and puts the environment back afterwards, so the tests
 * can compare each result with what lies on disk. One test swaps the open call in the syscall
 * table to stage a race, others map drive Q to choose the directory.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "open_file.h"
#include "syscalls.h"
#include "temp_file.h"
#include "test_files.h"

namespace {

using namespace ptx::plat;
using ptx::test::TempDir;

class TempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("TMPDIR");
        // Copied before setenv below, which may invalidate the pointer getenv returned.
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", dir.path().c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_) {
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        } else {
            // An unset variable is not the same as an empty one, hence hadTmp_ beside the string.
            unsetenv("TMPDIR");
        }
        map_drive('Q', nullptr);
    }
    TempDir dir;

private:
    std::string oldTmp_;
    bool hadTmp_ = false;
};

TEST_F(TempFileTest, EachCallMakesANewEmptyFileOfItsOwn) {
    std::set<std::string> names;
    for (int i = 0; i < 300; ++i) {
        char name[124];
        const uint16_t n = GetTempFileName(0, "VRN", 0, name);
        ASSERT_NE(n, 0);
        ASSERT_TRUE(names.insert(name).second) << "name handed out twice: " << name;
        EXPECT_EQ(std::filesystem::path(name).parent_path(), dir.path());
        EXPECT_EQ(std::filesystem::file_size(name), 0u);
    }
    // Counting the directory as well shows that no extra file was left beside the 300 returned.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 300);
}

// Another process takes each of the first names just before our open.
int g_raced = 0;
std::vector<std::string> g_taken;
int open_after_a_rival(const char* path, int flags, mode_t mode) {
    // Only exclusive opens are raced, and only five times, so the sixth attempt can succeed.
    if ((flags & O_EXCL) && g_raced < 5) {
        ++g_raced;
        g_taken.emplace_back(path);
        ptx::test::write_file(path, "rival");
    }
    return ::open(path, flags, mode);
}

TEST_F(TempFileTest, ANameTakenMeanwhileIsNeverTakenOver) {
    ptx::plat::syscall_set("open", reinterpret_cast<void*>(&open_after_a_rival));
    char name[124];
    const uint16_t n = GetTempFileName(0, "X", 0, name);
    // Put back before the assertions, since a failing ASSERT leaves the test at once.
    ptx::plat::syscall_reset_all();
    ASSERT_NE(n, 0);
    ASSERT_EQ(g_taken.size(), 5u);
    for (const std::string& t : g_taken) {
        EXPECT_NE(t, name);
        EXPECT_EQ(ptx::test::read_file(t), "rival");
    }
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
}

TEST_F(TempFileTest, DrivesPrefixesAndNamesThatDoNotFit) {
    const std::string q = dir.file("drive-q");
    std::filesystem::create_directory(q);
    map_drive('Q', q.c_str());
    struct Row {
        uint8_t drive;
        const char* prefix;
        std::string dirExpected;
        std::string start;  // how the file name begins
    } rows[] = {
        {'Q' | TF_FORCEDRIVE, "abc", q, "~abc"},
        {'q' | TF_FORCEDRIVE, "abcdef", q, "~abc"},           // three letters of prefix
        {'R' | TF_FORCEDRIVE, "", dir.path(), "~"},  // unmapped: the system's choice
        {'/' | TF_FORCEDRIVE, nullptr, dir.path(), "~"},
        {0, "../", dir.path(), "~.._"},  // the prefix cannot leave the directory
        {0, "\x01\xE9", dir.path(), "~_\xE9"},
    };
    for (const Row& r : rows) {
        char name[124];
        ASSERT_NE(GetTempFileName(r.drive, r.prefix, 0, name), 0) << int(r.drive);
        const std::filesystem::path p(name);
        EXPECT_EQ(p.parent_path(), r.dirExpected);
        // rfind from position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(p.filename().string().rfind(r.start, 0), 0u) << name;
        EXPECT_EQ(p.extension(), ".TMP");
    }
    char named[124];
    EXPECT_EQ(GetTempFileName('Q' | TF_FORCEDRIVE, "N", 0x1234, named), 0x1234);
    EXPECT_EQ(std::string(named), q + "/~N1234.TMP");
    EXPECT_FALSE(std::filesystem::exists(named)) << "a given number only makes the name";

    // A directory whose names cannot fit the 124 bytes of a file record.
    const std::string deep = dir.file(std::string(110, 'd'));
    // 110 letters, a slash, the 12 characters of a name like ~abc1234.TMP and the ending zero
    // already make 124; the scratch path in front exceeds it.
    std::filesystem::create_directory(deep);
    map_drive('Q', deep.c_str());
    char name[124];
    // Filled so that the zero checked below must come from the call.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(GetTempFileName('Q' | TF_FORCEDRIVE, "abc", 0, name), 0);
    EXPECT_EQ(name[0], 0);
    EXPECT_TRUE(std::filesystem::is_empty(deep)) << "no file left behind";
    EXPECT_EQ(GetTempFileName(0, "abc", 0, nullptr), 0);
}

}  // namespace
