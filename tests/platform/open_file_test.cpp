/*
 * Runs OpenFile on real files in a temporary directory: which styles open, create or cut a file,
 * which error a refusal gives, and how sharing, removable directories and the prompt for a missing
 * file change the result. The fixture's tests go through open_file and judge the handle together
 * with the OFSTRUCT; a handle that stays open has to be closed with Int21_Close. Open handles,
 * removable marks and the prompt callback are state of the whole process, so the fixture clears
 * marks and prompt and counts handles after each test. Where a second process is needed, the test
 * forks one and hears from it by pipe or exit status.
 */
#include "open_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_handle_table.h"
#include "dos_services.h"
#include "fault_injector.h"
#include "plaintx.h"
#include "removable_media.h"
#include "syscalls.h"
#include "test_files.h"

namespace {

using namespace ptx::plat;
using ptx::test::TempDir;

// handle is HFILE_ERROR after a refusal, and of.nErrCode then holds the reason. A good handle is
// cast to uint16_t for the Int21 calls.
struct Opened {
    HFILE handle;
    OFSTRUCT of;
};

Opened open_file(const std::string& name, uint16_t style) {
    Opened o{};
    o.handle = OpenFile(name.c_str(), &o.of, style);
    return o;
}

class OpenFileTest : public ::testing::Test {
protected:
    // Marks and prompt would otherwise reach into the next test, and the prompt's context can
    // point at a local variable of the test that has just ended.
    void TearDown() override {
        mark_removable(nullptr);
        ptxplat_set_file_prompt(nullptr, nullptr);
        EXPECT_EQ(dos_open_handle_count(), 0) << "a test left a handle open";
    }
    TempDir dir;
};

TEST_F(OpenFileTest, StylesOpenReadWriteAndCreate) {
    struct Row {
        uint16_t style;
        bool exists;
        bool opens;
        bool readable, writable;
        const char* after;  // the file's content once closed; null: no file
    } rows[] = {
        {OF_READ, true, true, true, false, "old"},
        {OF_WRITE, true, true, false, true, "old"},
        {OF_READWRITE, true, true, true, true, "old"},
        {OF_CREATE, true, true, true, true, ""},  // cuts an existing file
        {OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE, false, true, true, true, ""},
        {OF_READ, false, false, false, false, nullptr},
        {OF_READWRITE, false, false, false, false, nullptr},
        {OF_EXIST, true, true, false, false, "old"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "style " << std::hex << r.style << " exists " << r.exists);
        const std::string path = dir.file("f");
        std::filesystem::remove(path);
        if (r.exists) ptx::test::write_file(path, "old");
        const Opened o = open_file(path, r.style);
        // The size field is filled in whether or not the open succeeds.
        EXPECT_EQ(o.of.cBytes, sizeof(OFSTRUCT));
        ASSERT_EQ(o.handle != HFILE_ERROR, r.opens) << "error " << o.of.nErrCode;
        if (!r.opens) {
            EXPECT_EQ(o.of.nErrCode, DOSERR_FILE_NOT_FOUND);
            // A failed open must not leave an empty file behind.
            EXPECT_FALSE(std::filesystem::exists(path));
            // These rows have a null content, which must not reach the comparison at the end of
            // the loop.
            continue;
        }
        EXPECT_STREQ(o.of.szPathName, path.c_str());
        const auto h = static_cast<uint16_t>(o.handle);
        // OF_EXIST reports success by a value other than HFILE_ERROR, but the handle is closed
        // already, so it must not be read from or closed here.
        if (r.style & OF_EXIST) {
            EXPECT_EQ(dos_open_handle_count(), 0) << "OF_EXIST closes again";
        } else {
            char c;
            // On a file just created or cut there is nothing to read, yet carry must stay clear:
            // reading at the end is no error.
            EXPECT_EQ(Int21_Read(h, &c, 1).carry, !r.readable);
            // Under DOS a write of zero bytes sets the file's length to the current position, so
            // the seek to the end has to come first. From position 1, where the read stopped,
            // "old" would be cut to "o".
            ASSERT_FALSE(Int21_Lseek(h, 2, 0, nullptr).carry);
            EXPECT_EQ(Int21_Write(h, "", 0).carry, !r.writable)
                << "a write of nothing is still a write";
            EXPECT_FALSE(Int21_Close(h).carry);
        }
        EXPECT_EQ(ptx::test::read_file(path), r.after);
    }
}

TEST_F(OpenFileTest, NamesThatCannotBeOpenedTellWhy) {
    // A name that fills its whole field without a zero, placed right before
    // a page that may not be read: refused without a look past the field.
    const long page = sysconf(_SC_PAGESIZE);
    auto* mem =
        static_cast<char*>(mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mem, MAP_FAILED);
    ASSERT_EQ(mprotect(mem + page, static_cast<size_t>(page), PROT_NONE), 0);
    // The name's last byte is the last one of the readable page, so a look one byte past the field
    // would end the process with a fault.
    char* unterminated = mem + page - OFS_MAXPATHNAME;
    std::memset(unterminated, 'a', OFS_MAXPATHNAME);

    std::filesystem::create_directory(dir.file("sub"));
    // This name gets past the length check and is looked up, hence file not found where the
    // unterminated name gives path not found.
    const std::string longName = "/" + std::string(126, 'n');  // 127 bytes and the zero: fits
    struct Row {
        const char* name;
        uint16_t error;
    } rows[] = {
        {nullptr, DOSERR_PATH_NOT_FOUND},
        {unterminated, DOSERR_PATH_NOT_FOUND},
        {"", DOSERR_FILE_NOT_FOUND},
        {longName.c_str(), DOSERR_FILE_NOT_FOUND},
    };
    for (const Row& r : rows) {
        OFSTRUCT of{};
        EXPECT_EQ(OpenFile(r.name, &of, OF_READ), HFILE_ERROR);
        EXPECT_EQ(of.nErrCode, r.error) << (r.name == unterminated ? "unterminated"
                                            : r.name               ? r.name
                                                                   : "null");
    }
    // A missing directory on the way gives path not found, a missing last part file not found; an
    // existing directory or a device gives access denied. The last row names a directory with a
    // bad access code and expects 12, so the bad code takes precedence over what the name refers
    // to.
    const struct {
        std::string name;
        uint16_t style;
        uint16_t error;
    } paths[] = {
        {dir.file("missing"), OF_READ, DOSERR_FILE_NOT_FOUND},
        {dir.file("nodir/missing"), OF_READ, DOSERR_PATH_NOT_FOUND},
        {dir.file("nodir/new"), OF_CREATE, DOSERR_PATH_NOT_FOUND},
        {dir.file("sub"), OF_READ, DOSERR_ACCESS_DENIED},
        {dir.file("sub"), OF_CREATE, DOSERR_ACCESS_DENIED},
        {"/dev/null", OF_READ, DOSERR_ACCESS_DENIED},
        {dir.file("sub"), 3, 12},  // no such access code
    };
    for (const auto& p : paths) {
        const Opened o = open_file(p.name, p.style);
        EXPECT_EQ(o.handle, HFILE_ERROR) << p.name;
        EXPECT_EQ(o.of.nErrCode, p.error) << p.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("sub/new")));
    munmap(mem, static_cast<size_t>(2 * page));
}

TEST_F(OpenFileTest, AnsiNamesReachTheFileSystemAsUtf8AndComeBackAsAnsi) {
    ptx::test::write_file(dir.file("caf\xC3\xA9 \xE2\x82\xAC.txt"), "utf8");  // "café €.txt"
    // The same name in ANSI bytes: E9 stands for C3 A9 in UTF-8 and 80, the euro sign, for E2 82
    // AC. OpenFile must convert it to find the file, and szPathName must return the caller's own
    // bytes.
    const std::string ansi = dir.file("caf\xE9 \x80.txt");
    const Opened o = open_file(ansi, OF_READ);
    ASSERT_NE(o.handle, HFILE_ERROR) << o.of.nErrCode;
    EXPECT_STREQ(o.of.szPathName, ansi.c_str());
    Int21_Close(static_cast<uint16_t>(o.handle));

    // A relative name comes back with the working directory in front.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const Opened rel = open_file("caf\xE9 \x80.txt", OF_READ);
    // Goes back before the assertion: a failure there leaves the test, and the process would stay
    // in a directory about to be deleted.
    std::filesystem::current_path(cwd);
    ASSERT_NE(rel.handle, HFILE_ERROR);
    EXPECT_STREQ(rel.of.szPathName, ansi.c_str());
    Int21_Close(static_cast<uint16_t>(rel.handle));
}

TEST_F(OpenFileTest, ExclusiveSharingRefusesEveryOtherOpenWith32) {
    // RO and RW carry no share bits and can coexist in any pairing; EX conflicts with them whether
    // it comes first or second.
    constexpr uint16_t RO = OF_READ, RW = OF_READWRITE, EX = OF_READWRITE | OF_SHARE_EXCLUSIVE;
    struct Row {
        uint16_t first, second;
        bool secondOpens;
    } rows[] = {
        {EX, RO, false},        {EX, RW, false},
        {EX, EX, false},        {RO, EX, false},
        {RW, EX, false},        {RO, RO, true},
        {RO, RW, true},         {RW, RW, true},
        {EX, OF_CREATE, false}, {RO, OF_CREATE | EX, false},
    };
    const std::string path = dir.file("shared");
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.first << " then " << r.second);
        ptx::test::write_file(path, "keep");
        const Opened a = open_file(path, r.first);
        ASSERT_NE(a.handle, HFILE_ERROR);
        const Opened b = open_file(path, r.second);
        EXPECT_EQ(b.handle != HFILE_ERROR, r.secondOpens);
        EXPECT_EQ(b.of.nErrCode, r.secondOpens ? 0 : DOSERR_SHARING_VIOLATION);
        if (b.handle != HFILE_ERROR) Int21_Close(static_cast<uint16_t>(b.handle));
        // OF_CREATE has to settle the sharing question before it cuts the file. The rows whose
        // second open succeeds do not create, so the content holds there too.
        EXPECT_EQ(ptx::test::read_file(path), "keep") << "a refused create cut the file";
        Int21_Close(static_cast<uint16_t>(a.handle));
        // Both handles are closed by now, so the second style must open. In the create rows this
        // empties the file, which is why each row writes it anew.
        const Opened again = open_file(path, r.second);
        EXPECT_NE(again.handle, HFILE_ERROR) << "closing the first handle ends the sharing";
        Int21_Close(static_cast<uint16_t>(again.handle));
    }
}

TEST_F(OpenFileTest, AFileHeldExclusivelyByAnotherProcessIsRefused) {
    const std::string path = dir.file("locked");
    ptx::test::write_file(path, "x");
    // An exclusive lock in the child keeps out both opens; a shared one lets the plain read
    // through, while the exclusive open is still refused.
    for (const bool childExclusive : {true, false}) {
        int ready[2], done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            // The child locks with flock and not through OpenFile, so the parent's opens must
            // honour a lock that their own handle table knows nothing of.
            const bool locked = fd >= 0 && flock(fd, childExclusive ? LOCK_EX : LOCK_SH) == 0;
            char c = locked ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            (void)!read(done[0], &c, 1);  // hold the lock until the parent is done
            // _exit keeps the child from returning into the test runner and from flushing output
            // buffers copied from the parent.
            _exit(0);
        }
        char c = 0;
        // Waits until the child reports its lock; opening any earlier would race with it.
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
        const Opened compat = open_file(path, OF_READ);
        const Opened excl = open_file(path, OF_READWRITE | OF_SHARE_EXCLUSIVE);
        EXPECT_EQ(compat.handle == HFILE_ERROR, childExclusive);
        EXPECT_EQ(excl.handle, HFILE_ERROR);
        EXPECT_EQ(excl.of.nErrCode, DOSERR_SHARING_VIOLATION);
        if (compat.handle != HFILE_ERROR) Int21_Close(static_cast<uint16_t>(compat.handle));
        (void)!write(done[1], "x", 1);
        // The child's exit drops its lock, so waiting for it here keeps that lock out of the next
        // round.
        waitpid(child, nullptr, 0);
        for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    }
}

TEST_F(OpenFileTest, FilesUnderAMarkedDirectoryAreOnRemovableMedia) {
    const std::string rem = dir.file("rem");
    std::filesystem::create_directories(rem + "/deep");
    // "remote" begins with the letters of "rem" but is another directory, so marks must be matched
    // by whole path parts. The link leads into "rem", so a name has to be resolved before it is
    // matched.
    std::filesystem::create_directories(dir.file("remote"));
    std::filesystem::create_directory_symlink(rem, dir.file("link"));
    for (const char* f : {"rem/a", "rem/deep/b", "remote/c", "d"})
        ptx::test::write_file(dir.file(f), "x");

    // Returns fFixedDisk, which is 0 for a file on removable media.
    auto fixed = [&](const std::string& name) {
        const Opened o = open_file(dir.file(name), OF_READ);
        EXPECT_NE(o.handle, HFILE_ERROR) << name;
        Int21_Close(static_cast<uint16_t>(o.handle));
        return o.of.fFixedDisk;
    };
    EXPECT_NE(fixed("rem/a"), 0) << "nothing marked yet";
    ASSERT_TRUE(mark_removable(rem.c_str()));
    struct Row {
        const char* name;
        bool removable;
    } rows[] = {
        {"rem/a", true}, {"rem/deep/b", true}, {"link/a", true}, {"remote/c", false}, {"d", false}};
    for (const Row& r : rows) EXPECT_EQ(fixed(r.name) == 0, r.removable) << r.name;
    // Null clears the marks. This call returns 0 for success, where mark_removable returns true.
    EXPECT_EQ(ptxplat_mark_removable(nullptr), 0);
    EXPECT_NE(fixed("rem/a"), 0) << "cleared";
}

// A scripted prompt: answers in order, and may make the file appear.
struct PromptScript {
    std::vector<int> answers;
    std::string createOnAnswer;  // created just before the first answer
    std::vector<std::string> texts, names;
    // Static, so that it can serve as a plain callback; ctx carries the script it belongs to.
    static int call(void* ctx, const char* text, const char* name) {
        auto* s = static_cast<PromptScript*>(ctx);
        s->texts.emplace_back(text);
        s->names.emplace_back(name);
        // The name is cleared after use, so the file appears once, in time for the open that
        // follows a Retry.
        if (!s->createOnAnswer.empty()) {
            ptx::test::write_file(s->createOnAnswer, "back");
            s->createOnAnswer.clear();
        }
        // This call's text is stored already, so the size is the prompt's number counted from 1.
        // With two answers the third prompt gives 3 > 2 and gets Cancel, which ends an open that
        // would otherwise go on retrying.
        if (s->texts.size() > s->answers.size()) return PTX_IDCANCEL;
        return s->answers[s->texts.size() - 1];
    }
};

TEST_F(OpenFileTest, PromptForAMissingFileRetriesOrCancels) {
    const std::string path = dir.file("disk.txt");
    // Without a callback the open fails at once. While the file stays missing, each Retry leads to
    // another prompt, so Retry, Retry, Cancel makes three.
    struct Row {
        bool install;
        std::vector<int> answers;
        bool diskComesBack;
        uint16_t style;
        bool opens;
        std::size_t prompts;
    } rows[] = {
        {false, {}, false, OF_PROMPT | OF_CANCEL, false, 0},
        {true, {PTX_IDCANCEL}, false, OF_PROMPT | OF_CANCEL, false, 1},
        {true, {PTX_IDRETRY}, true, OF_PROMPT | OF_CANCEL, true, 1},
        {true, {PTX_IDRETRY, PTX_IDRETRY, PTX_IDCANCEL}, false, OF_PROMPT | OF_CANCEL, false, 3},
        {true, {PTX_IDRETRY}, true, OF_READ, false, 0},  // no OF_PROMPT: no prompt
    };
    const std::string inDir = dir.file("disk/a.txt");  // the directory went with the disk
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "answers " << r.answers.size() << " style " << r.style);
        std::filesystem::remove(path);
        PromptScript script{r.answers, r.diskComesBack ? path : "", {}, {}};
        // The context is the address of a local, so it must be replaced or cleared before another
        // open can prompt; the next row, the call after the loop and TearDown see to that.
        ptxplat_set_file_prompt(r.install ? &PromptScript::call : nullptr, &script);
        const Opened o = open_file(path, r.style);
        EXPECT_EQ(o.handle != HFILE_ERROR, r.opens);
        EXPECT_EQ(o.of.nErrCode, r.opens ? 0 : DOSERR_FILE_NOT_FOUND);
        ASSERT_EQ(script.texts.size(), r.prompts);
        for (std::size_t i = 0; i < r.prompts; ++i) {
            EXPECT_EQ(script.texts[i], "Cannot find " + path + ". Insert the disk that holds it.");
            EXPECT_EQ(script.names[i], path);
        }
        if (o.handle != HFILE_ERROR) Int21_Close(static_cast<uint16_t>(o.handle));
    }
    PromptScript back{{PTX_IDRETRY}, "", {}, {}};
    // Makes the missing directory first and then lets PromptScript write the file into it; the
    // other way round the write would have no directory to go to.
    struct DiskBack {
        static int call(void* ctx, const char* text, const char* name) {
            std::filesystem::create_directory(std::filesystem::path(name).parent_path());
            return PromptScript::call(ctx, text, name);
        }
    };
    ptxplat_set_file_prompt(&DiskBack::call, &back);
    back.createOnAnswer = inDir;
    const Opened o = open_file(inDir, OF_PROMPT | OF_CANCEL);
    EXPECT_NE(o.handle, HFILE_ERROR);
    EXPECT_EQ(back.texts.size(), 1u);
    if (o.handle != HFILE_ERROR) Int21_Close(static_cast<uint16_t>(o.handle));
    // The callback makes this directory too, but the script has run out of answers and cancels. No
    // further open is tried, so the error is still that of the attempt before the prompt.
    const Opened gone = open_file(dir.file("nodisk/a.txt"), OF_PROMPT | OF_CANCEL);
    EXPECT_EQ(gone.of.nErrCode, DOSERR_PATH_NOT_FOUND)
        << "cancelled: the directory is still missing";
}

TEST_F(OpenFileTest, InjectedPromptAnswersRetryOnceOrCancelForGood) {
    const std::string path = dir.file("gone.txt");
    PromptScript script{{PTX_IDRETRY, PTX_IDRETRY}, "", {}, {}};
    ptxplat_set_file_prompt(&PromptScript::call, &script);
    {
        // The first prompt is answered Retry by the fault, the next two by
        // the script (Retry), the last by the script running out (Cancel).
        FaultInjector faults({"prompt", 1, false});
        const Opened o = open_file(path, OF_PROMPT | OF_CANCEL);
        EXPECT_EQ(o.handle, HFILE_ERROR);
        // Of the four prompts counted, the script sees three; its third finds no answer left.
        EXPECT_EQ(faults.calls("prompt"), 4u);
        EXPECT_EQ(script.texts.size(), 3u);
    }
    // The recorded texts also set the place in the answers, so clearing them starts the script
    // over and makes the emptiness check below speak for the next open alone.
    script.texts.clear();
    {
        FaultInjector faults({"prompt", 1, true});
        const Opened o = open_file(path, OF_PROMPT | OF_CANCEL);
        EXPECT_EQ(o.handle, HFILE_ERROR);
        EXPECT_EQ(o.of.nErrCode, DOSERR_FILE_NOT_FOUND);
        EXPECT_EQ(faults.calls("prompt"), 1u);
        EXPECT_TRUE(script.texts.empty()) << "a persistent fault is Cancel without asking";
    }
}

}  // namespace

namespace {

// PLAINTX_REMOVABLE is read once, at the first use of the marks, so it is
// tried in a fresh process: this program again, running only the test below
// with the variable set.
TEST(RemovableFromEnvironmentTest, DirectoriesListedInTheVariableAreRemovable) {
    // The branch the new process takes. Its exit status carries the flag, 0 for removable and 3
    // for fixed; a failed open ends as an ordinary test failure, whose status is neither.
    if (const char* file = getenv("PTX_TEST_REMOVABLE_FILE")) {
        OFSTRUCT of{};
        const HFILE h = OpenFile(file, &of, OF_READ);
        ASSERT_NE(h, HFILE_ERROR);
        Int21_Close(static_cast<uint16_t>(h));
        _exit(of.fFixedDisk == 0 ? 0 : 3);
    }
    TempDir dir;
    std::filesystem::create_directory(dir.file("floppy"));
    for (const char* f : {"floppy/a.txt", "b.txt"}) ptx::test::write_file(dir.file(f), "x");
    // A directory that does not exist and an empty entry come first. Neither may keep the real one
    // from counting, and b.txt shows that the empty entry does not stand for every path.
    const std::string list = "/nonexistent::" + dir.file("floppy");
    struct Row {
        const char* file;
        int status;
    } rows[] = {{"floppy/a.txt", 0}, {"b.txt", 3}};
    for (const Row& r : rows) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set after the fork, so the parent's environment stays as it was; exec hands the
            // variables on to the new program.
            setenv("PLAINTX_REMOVABLE", list.c_str(), 1);
            setenv("PTX_TEST_REMOVABLE_FILE", dir.file(r.file).c_str(), 1);
            // On Linux /proc/self/exe is the running program. The filter keeps it to this test,
            // and the second variable sends it into the branch at the top, so it does not fork
            // again.
            execl("/proc/self/exe", "open_file_test",
                  "--gtest_filter=RemovableFromEnvironmentTest.*", static_cast<char*>(nullptr));
            // Reached only when exec fails; 99 matches no row.
            _exit(99);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), r.status) << r.file;
    }
}

}  // namespace

namespace {

// As many removable directories as a user names, given one by one or as the
// environment's list: the last is honoured as the first.
TEST(RemovableMarksTest, EveryMarkedDirectoryCountsHoweverManyThereAre) {
    ptx::test::TempDir dir;
    std::string list;
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        const std::string d = dir.file("d" + std::to_string(i));
        std::filesystem::create_directory(d);
        files.push_back(d + "/f.txt");
        ptx::test::write_file(files.back(), "x");
        list += (i ? ":" : "") + d;
    }
    // OF_EXIST leaves no handle open, so there is nothing to close.
    auto fixedDisk = [](const std::string& path) {
        OFSTRUCT of{};
        const HFILE h = OpenFile(path.c_str(), &of, OF_READ | OF_EXIST);
        EXPECT_GT(h, 0);
        return of.fFixedDisk;
    };
    // Marks the directories one by one first, then as one list. Clearing at the top keeps the
    // first round's marks from carrying the second, and the look at the last file proves that the
    // clearing worked.
    for (bool asList : {false, true}) {
        ASSERT_EQ(ptxplat_mark_removable(nullptr), 0);
        EXPECT_NE(fixedDisk(files.back()), 0);
        if (asList) {
            EXPECT_TRUE(ptx::plat::mark_removable_list(list.c_str()));
        } else {
            for (int i = 0; i < 40; ++i) {
                ASSERT_EQ(ptxplat_mark_removable(dir.file("d" + std::to_string(i)).c_str()), 0) << i;
            }
        }
        for (const std::string& f : files) EXPECT_EQ(fixedDisk(f), 0) << f;
    }
    EXPECT_EQ(ptxplat_mark_removable(std::string(5000, 'a').c_str()), -1) << "longer than any path";
    // False reports that an entry could not be marked; it does not mean that the rest of the list
    // was dropped.
    EXPECT_FALSE(ptx::plat::mark_removable_list(("::" + std::string(5000, 'a') + ":" + dir.file("d0")).c_str()));
    EXPECT_EQ(fixedDisk(files[0]), 0) << "the entries after one that cannot be marked still count";
    // No fixture clears up after this test, so the marks have to go here.
    ASSERT_EQ(ptxplat_mark_removable(nullptr), 0);
}

}  // namespace
