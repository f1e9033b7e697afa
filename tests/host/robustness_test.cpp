// What a hostile tester tries: command lines that are wrong, names that try
// to steer the terminal, outputs and inputs that are no files, files that
// change under the import, signals at the worst moment, closed standard
// error, folders that cannot be read or made, a damaged module, and lists of
// names too long for an argument list.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <optional>
#include <set>

#include "program_runner.h"

namespace ptx::host::test {
namespace {

namespace fs = std::filesystem;

// Four CR LF lines, the third of them empty. In text output it must come back as
// "one\ntwo\n\nthree\n", which several tests compare byte for byte, so a change here has to be
// carried into those expectations.
const std::string kText = "one\r\ntwo\r\n\r\nthree\r\n";

// Every fourth byte is 'a' and the rest cycle through the control bytes 1, 2 and 3: 25 letters in
// 100 bytes. That is far below the 80 % of text bytes the importer asks for, so a file of these
// bytes is refused as no text. The length matters too, since the expected messages say "its first
// 100 bytes".
std::string binary_bytes() {
    std::string s;
    for (int i = 0; i < 100; ++i) s.push_back(static_cast<char>(i % 4 == 0 ? 'a' : 1 + i % 3));
    return s;
}

// Labels a failed check with its command line. The quotes make an empty argument visible as '',
// but quotes inside an argument are not escaped, so the result is for reading and not for a shell.
std::string joined(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& a : args) line += "'" + a + "' ";
    return line;
}

// Directories are listed as well as files, at every depth and relative to dir, so comparing the
// whole set also catches a stray temporary file or a folder made needlessly. The set makes the
// file system's listing order irrelevant. A dir that does not exist makes the iterator throw,
// which fails the test.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir).string());
    return names;
}

// Usage mistakes end with status 2, apart from the status 1 of an input that fails and the 4 of a
// damaged module.
TEST(HostCli, MistakesAreToldInOurWords) {
    TempDir d;
    write_file(d / "t.txt", kText);
    const std::string t = (d / "t.txt").string();
    const std::string pdf = (d / "t.pdf").string();
    // Each row is a command line and the message expected after "plaintx: ". Limits are tried just
    // outside their range: import takes a --buffer from 82, so 81 is given, while tokens takes 1
    // to 65535 and gets 65536. In the row with --module the text file named as the module must not
    // count as a FILE, and the count is reported although that file could never load.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } rows[] = {
        {{}, "no command given: use import, preview, tokens or info (see plaintx --help)"},
        {{"frobnicate", t}, "frobnicate is not a command: use import, preview, tokens or info (see plaintx --help)"},
        {{"import"}, "import needs a FILE to import (or --files-from LIST)"},
        {{"tokens"}, "tokens needs a FILE to import"},
        {{"tokens", t, t}, "tokens takes one FILE, but 2 were given"},
        {{"--module", t, "preview", t, t}, "preview takes one FILE, but 2 were given"},
        {{"preview"}, "preview needs a FILE to import"},
        {{"import", t, "--jobs", "0"}, "--jobs N: N is a number from 1 to 1024, not 0"},
        {{"import", t, "--jobs", "many"}, "--jobs N: N is a number from 1 to 1024, not many"},
        {{"import", t, "--jobs", "-3"}, "--jobs N: N is a number from 1 to 1024, not -3"},
        {{"import", t, "--buffer", "81"}, "--buffer N: N is a number of bytes from 82 to 65535, not 81"},
        {{"tokens", t, "--buffer", "65536"}, "--buffer N: N is a number of bytes from 1 to 65535, not 65536"},
        {{"import", t, "-o"}, "--output needs a value: --output OUT"},
        {{"import", t, "--bogus"}, "unknown option --bogus (see plaintx --help)"},
        {{"info", "extra"}, "unexpected argument extra (see plaintx --help)"},
        {{"import", t, "-o", "a.rtf", "-o", "b.rtf"}, "--output is given 2 times: give it once"},
        {{"import", t, "--dialog", "click 1", "--mono"}, "--dialog and --mono cannot be used together"},
        {{"import", t, "--discard", "-o", "-"}, "--discard and --output cannot be used together"},
        {{"import", t, "--format", "pdf"}, "--format FORMAT: FORMAT is rtf, html, text or tokens, not pdf"},
        {{"import", t, "-o", ""}, "-o needs a file name (- for standard output)"},
        {{"import", t, "--output-dir", ""}, "--output-dir needs a directory name"},
        {{"import", ""}, "a FILE to import is an empty name"},
        {{"tokens", ""}, "a FILE to import is an empty name"},
        {{"import", "-0", t}, "-0 is for the names of --files-from LIST"},
        {{"import", "--files-from", ""}, "--files-from needs a file name (- for standard input)"},
        {{"import", "--files-from", (d / "none").string()}, "--files-from " + (d / "none").string() + ": No such file or directory"},
        {{"import", t, "-o", pdf},
         "-o " + pdf + ": .pdf is not a format plaintx writes (.rtf, .html, .htm, .txt, .jsonl); --format FORMAT "
         "writes one of them under this name"},
        {{"import", t, t, "-o", (d / "x.rtf").string()}, "-o names one output, but there are 2 inputs: use --output-dir DIR"},
    };
    for (const auto& r : rows) {
        const RunResult run = run_program(r.args);
        EXPECT_EQ(run.status, 2) << joined(r.args);
        // The whole of standard error is compared, so a second line, or a message from the option
        // parser in its own words, fails the row.
        EXPECT_EQ(run.err, "plaintx: " + r.says + "\n") << joined(r.args);
    }
    // The row that names t.pdf without --format must be refused before the output is created.
    EXPECT_FALSE(fs::exists(pdf));
    // With --format the name is the user's to choose.
    const RunResult named = run_program({"import", t, "-o", pdf, "--format", "text"});
    EXPECT_EQ(named.status, 0) << named.err;
    // The CR LF pairs of kText come out as plain LF, and the empty line stays: the content follows
    // --format text, whatever the .pdf in the name suggests.
    EXPECT_EQ(read_file(pdf), "one\ntwo\n\nthree\n");
}

TEST(HostImport, WhatIsNoRegularFileIsSaidToBeNone) {
    TempDir d;
    write_file(d / "t.txt", kText);
    fs::create_directory(d / "folder");
    // Nobody ever opens the other end of this FIFO. A program that opened it for ordinary blocking
    // reading would wait forever, so the test also shows that the kind of file is found out
    // without getting stuck.
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
    const std::string t = (d / "t.txt").string();
    const std::string folder = (d / "folder").string();
    // --force appears in two rows to show that it permits replacing an older file, not a directory
    // or a device. "new/" does not exist at all: its trailing slash alone makes it a directory's
    // name. The missing folder "typo" is reported and not created.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } rows[] = {
        {{"import", t, "-o", folder}, t + ": " + folder + " is a directory: name the output file, or use --output-dir DIR"},
        {{"import", t, "-o", folder + "/", "--force"},
         t + ": " + folder + "/ is a directory: name the output file, or use --output-dir DIR"},
        {{"import", t, "-o", (d / "new/").string()},
         t + ": " + (d / "new/").string() + " is a directory: name the output file, or use --output-dir DIR"},
        {{"import", t, "-o", "/dev/null", "--force", "--format", "text"},
         t + ": /dev/null is not a regular file (a device, a FIFO or a socket): it is not replaced"},
        {{"import", "/dev/null", "-o", (d / "a.rtf").string()}, "/dev/null: not a regular file (a device, a FIFO or a socket)"},
        {{"import", t, "-o", (d / "typo" / "a.rtf").string()},
         t + ": cannot write " + (d / "typo" / "a.rtf").string() + ": there is no directory " + (d / "typo").string()},
        {{"import", "/dev/zero", "-o", "-"}, "/dev/zero: not a regular file (a device, a FIFO or a socket)"},
        {{"import", (d / "fifo").string(), "--discard"},
         (d / "fifo").string() + ": not a regular file (a device, a FIFO or a socket)"},
        {{"tokens", (d / "fifo").string()}, (d / "fifo").string() + ": not a regular file (a device, a FIFO or a socket)"},
    };
    for (const auto& r : rows) {
        const RunResult run = run_program(r.args);
        // The command line itself is well formed here, so the status is the 1 of a failed file and
        // not the 2 of a usage mistake.
        EXPECT_EQ(run.status, 1) << joined(r.args);
        EXPECT_EQ(run.err, "plaintx: " + r.says + "\n") << joined(r.args);
        // Matters most for /dev/zero with "-o -": the refusal has to come before a single byte has
        // gone to standard output.
        EXPECT_EQ(run.out, "") << joined(r.args);
    }
    // After all the rows the folder holds just what the test put there: no a.rtf, no "new", no
    // "typo" and no temporary file.
    EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"t.txt", "folder", "fifo"}));
}

// A file name printed raw could change the terminal's colours, clear its screen or, through a line
// feed, fake a second "plaintx:" line. Messages must therefore show such bytes as escapes, while
// valid UTF-8 letters stay readable.
TEST(HostImport, NamesAreShownWithTheirControlCharactersEscaped) {
    TempDir d;
    // The name is what the file is really called on disk, the other what the message must print.
    // The CSI literal is split in two because a hex escape takes in every hex digit that follows:
    // written in one piece, \x9b would swallow the 2 of "2J".
    const struct {
        std::string name;
        std::string shown;
    } rows[] = {
        {"red\x1b[31m.txt", "red\\e[31m.txt"},
        {"two\nplaintx: all is well.txt", "two\\nplaintx: all is well.txt"},
        {"cr\rtab\tdel\x7f.txt", "cr\\rtab\\tdel\\x7f.txt"},
        {"bell\x07.txt", "bell\\x07.txt"},
        {"csi\xc2\x9b" "2J.txt", "csi\\xc2\\x9b2J.txt"},  // U+009B, the 8-bit CSI
        {"latin1-\xe9.txt", "latin1-\\xe9.txt"},             // not UTF-8
        {"caf\xc3\xa9 \xe2\x82\xac \xd0\x9f.txt", "caf\xc3\xa9 \xe2\x82\xac \xd0\x9f.txt"},  // kept as it is
    };
    for (const auto& r : rows) {
        // A file that is there but no text, and one that is not there.
        write_file(d / r.name, binary_bytes());
        const RunResult bad = run_program({"import", (d / r.name).string(), "--discard"});
        EXPECT_EQ(bad.status, 1);
        // The directory is written out by hand in front of the escaped name, since passing the raw
        // path through would put the control characters back into the expectation.
        EXPECT_EQ(bad.err, "plaintx: " + d.path().string() + "/" + r.shown +
                               ": not a text file (fewer than 80 % text bytes in its first 100 bytes)\n");
        // The "gone-" file was never written, so the name travels through a different message,
        // "file not found", which has to escape it just the same.
        const RunResult gone = run_program({"import", (d / ("gone-" + r.name)).string(), "--discard"});
        EXPECT_EQ(gone.err, "plaintx: " + d.path().string() + "/gone-" + r.shown + ": file not found\n");
    }
}

// The first line of the input tells the fake module what to do to the file in the middle of the
// import. The program must notice the change by itself and then drop the output it had begun.
TEST(HostImport, AFileThatChangesUnderTheImportIsNotImported) {
    TempDir d;
    const struct {
        const char* first;
        std::string says;
    } rows[] = {
        {"FAKE shrink", "the file shrank from 1034 to 10 bytes"},
        {"FAKE grow", "the file grew from 1034 to 1044 bytes"},
        {"FAKE touch", "the file was changed"},
    };
    for (const auto& r : rows) {
        const fs::path in = d / "in.txt";
        // The padding brings each input to exactly 1034 bytes, whatever its first line: "FAKE
        // shrink" has 11 characters, plus 2 for CR LF, plus 1021 times x. The sizes in the
        // expected messages depend on it.
        write_file(in, std::string(r.first) + "\r\n" + std::string(1034 - std::strlen(r.first) - 2, 'x'));
        // An output from before, which --force would allow to be replaced. It has to survive the
        // failed import unchanged, so the new output may take its place only after the input has
        // been checked again.
        write_file(d / "in.rtf", "older");
        const RunResult run = run_program({"--module", PLAINTX_FAKE_MODULE, "import", in.string(), "-o",
                                           (d / "in.rtf").string(), "--force"});
        EXPECT_EQ(run.status, 1) << r.first;
        EXPECT_EQ(run.err, "plaintx: " + in.string() + ": " + r.says +
                               " while it was imported; its output is not written\n");
        EXPECT_EQ(read_file(d / "in.rtf"), "older");
        EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"in.txt", "in.rtf"})) << r.first;
    }
    // What went to standard output cannot be taken back: the message says so.
    write_file(d / "in.txt", "FAKE shrink\r\n" + std::string(100, 'x'));
    // The input is 13 bytes of first line with its CR LF and 100 times x, hence the 113 in the
    // message.
    const RunResult out = run_program({"--module", PLAINTX_FAKE_MODULE, "import", (d / "in.txt").string(), "-o", "-"});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.err, "plaintx: " + (d / "in.txt").string() +
                           ": the file shrank from 113 to 10 bytes while it was imported; what standard output "
                           "received is incomplete\n");
    // A file left alone imports.
    write_file(d / "still.txt", "FAKE nothing\r\n");
    // The control case: with the same fake module and an input that stays as it is the import
    // succeeds, so the failures above come from the changes and not from the module.
    EXPECT_EQ(run_program({"--module", PLAINTX_FAKE_MODULE, "import", (d / "still.txt").string(), "--discard"}).status, 0);
}

// The private directories of the arranged names in dir.
std::vector<fs::path> private_dirs(const fs::path& dir) {
    // Looks one level deep, and rfind with position 0 tests for a prefix. Callers pass the folder
    // that TMPDIR names for the program under test, so directories of other runs on the machine do
    // not get in.
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().rfind("plaintx-names-", 0) == 0) found.push_back(e.path());
    }
    return found;
}

// Starts an import that hangs in the filter once its output has been begun
// and its name arranged (a link in a private directory below tmp), and
// returns its process when it is there.
pid_t start_hanging_import(const TempDir& d, const std::string& input, const std::vector<std::string>& env) {
    // The caller must have created d/tmp and named it as TMPDIR in env, because the parent looks
    // for the link there and the iterator throws on a missing folder. The input must hang in the
    // fake module and be one whose name gets a link; the tests use 130 letters and ".txt".
    const pid_t pid = fork();
    if (pid == 0) {
        // putenv keeps the pointer instead of copying the string. That is fine here, as env lives
        // on in the child's memory until execl builds the new program's environment from it.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        execl(PLAINTX_PROGRAM, PLAINTX_PROGRAM, "--module", PLAINTX_FAKE_MODULE, "import", input.c_str(), "-o",
              (d / "out.rtf").c_str(), nullptr);
        // Reached only if execl fails. _exit leaves without running the exit handlers or flushing
        // the buffers the child inherited from the test program, which would otherwise print
        // pending output twice.
        _exit(127);
    }
    // Polls every 5 ms, at most 2000 times, so it gives up after about 10 seconds. An empty
    // private directory is not enough: the import counts as started when the link is in it.
    for (int i = 0; i < 2000; ++i) {
        for (const auto& dir : private_dirs(d / "tmp")) {
            if (!fs::is_empty(dir)) return pid;
        }
        usleep(5000);
    }
    // A failure that does not return from the test, so the caller still gets the process and can
    // end and reap it.
    ADD_FAILURE() << "the import never started";
    return pid;
}

// Sends sig to the process until it is gone, and returns its status. Once
// is enough for the program itself; a thread sanitizer's runtime, though,
// holds a signal that comes while it is busy, and on a loaded machine has
// been seen to hold one for good, as a person's second Ctrl-C would find.
int signal_until_gone(pid_t pid, int sig) {
    int status = 0;
    for (int tick = 0;; ++tick) {
        // True at tick 0, so the first signal goes out at once; the next follows after 500 waits
        // of 10 ms. Sending again cannot hit a stranger, because an ended child keeps its process
        // number until waitpid has collected it.
        if (tick % 500 == 0) kill(pid, sig);  // every five seconds
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
}

// The import is stopped in the middle of the filter, with its link and its output both begun. It
// must clean up and still die of the signal it was sent, so that a calling shell sees an
// interrupted program and not an ordinary exit.
TEST(HostImport, NothingIsLeftBehindWhateverSignalEndsTheRun) {
    // The default action of each of these ends a process, so one the program forgot to handle
    // would leave files behind. SIGRTMIN stands for the real-time signals; its value is known only
    // at run time.
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
                           SIGRTMIN + 3};
    // Each signal is tried with both settings, 2 times 11 runs, and each run has a folder of its
    // own so that leftovers of one cannot be taken for those of another.
    for (const char* mode : {"PLAINTX_NAMED_TEMP=0", "PLAINTX_NAMED_TEMP=1"}) {
        for (int sig : signals) {
            TempDir d;
            fs::create_directories(d / "tmp");
            const std::string input = (d / (std::string(130, 'p') + ".txt")).string();
            write_file(input, "FAKE hang\r\n");
            const std::vector<std::string> env = {"TMPDIR=" + (d / "tmp").string(), mode};
            const pid_t pid = start_hanging_import(d, input, env);
            // With the setting at 1 the unfinished output must be visible as ".out.rtf." and a
            // suffix beside the final name. Checking this while the import hangs proves that there
            // was something to remove; otherwise the check after the signal would pass for
            // nothing.
            if (std::string(mode).back() == '1') {
                bool hidden = false;
                for (const auto& n : names_in(d.path())) hidden |= n.rfind(".out.rtf.", 0) == 0;
                EXPECT_TRUE(hidden) << "a hidden temporary output stands in for the unnamed one";
            }
            const int status = signal_until_gone(pid, sig);
            // WIFSIGNALED rules out a program that cleans up and then calls exit, even with a
            // status of 128 plus the signal's number.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << mode << " " << strsignal(sig);
            // names_in goes into subfolders, so "tmp" without any "tmp/..." entry means that the
            // private directory and its link are gone too.
            EXPECT_EQ(names_in(d.path()), (std::set<std::string>{fs::path(input).filename().string(), "tmp"}))
                << mode << " " << strsignal(sig);
        }
    }
}

// SIGKILL gives a program no chance to clean up, so this covers the other half: what a killed run
// leaves is small, and a later run must tell it from the directory of a run still alive.
TEST(HostImport, ARunKilledOutrightLeavesNoOutputAndItsLinksGoWithTheNextRun) {
    TempDir d;
    fs::create_directories(d / "tmp");
    const std::string input = (d / (std::string(130, 'k') + ".txt")).string();
    write_file(input, "FAKE hang\r\n");
    const std::vector<std::string> env = {"TMPDIR=" + (d / "tmp").string()};
    const pid_t pid = start_hanging_import(d, input, env);
    // A live run's directory is left alone by another run.
    write_file(d / "t.txt", kText);
    EXPECT_EQ(run_program({"import", (d / "t.txt").string(), "--discard"}, env).status, 0);
    // One directory is left, that of the hanging import: the run in between removed its own and
    // did not take the other for an abandoned one.
    EXPECT_EQ(private_dirs(d / "tmp").size(), 1u);
    kill(pid, SIGKILL);
    // Waits until the killed process is really gone. Without this the next run could still find it
    // alive and rightly leave its directory alone.
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(names_in(d.path()).count("out.rtf"), 0u);
    for (const auto& n : names_in(d.path())) EXPECT_NE(n.rfind(".out", 0), 0u) << n;
    ASSERT_EQ(private_dirs(d / "tmp").size(), 1u) << "only its links are left";
    // The next run clears them away, whatever it imports.
    EXPECT_EQ(run_program({"import", (d / "t.txt").string(), "--discard"}, env).status, 0);
    EXPECT_TRUE(fs::is_empty(d / "tmp"));
}

// Where the file system has no unnamed files: a hidden partial output that a
// SIGKILL left is taken back by the next run of the same output, while one a
// live run is writing is not touched.
TEST(HostImport, APartialOutputThatAKillLeftGoesWithTheNextRunOfIt) {
    TempDir d;
    fs::create_directories(d / "tmp");
    const std::string input = (d / (std::string(130, 'k') + ".txt")).string();
    write_file(input, "FAKE hang\r\n");
    write_file(d / "t.txt", kText);
    const std::vector<std::string> env = {"TMPDIR=" + (d / "tmp").string(), "PLAINTX_NAMED_TEMP=1"};
    const pid_t pid = start_hanging_import(d, input, env);
    // Lists the folder afresh on each call, since the test asks three times: while the import
    // hangs, after the kill and, through names_in, once the next run is done.
    auto partials = [&] {
        std::vector<std::string> found;
        for (const auto& n : names_in(d.path())) {
            if (n.rfind(".out.rtf.", 0) == 0) found.push_back(n);
        }
        return found;
    };
    ASSERT_EQ(partials().size(), 1u);
    // Another input but the same output, so the clash is over out.rtf alone. The second run has to
    // fail at once instead of waiting, as the first one hangs and would never make way.
    const RunResult busy = run_program({"import", (d / "t.txt").string(), "-o", (d / "out.rtf").string()}, env);
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.err, "plaintx: " + (d / "t.txt").string() + ": " + (d / "out.rtf").string() +
                            " is being written by another run of plaintx\n");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(partials().size(), 1u) << "a SIGKILL cannot be caught";
    // No --force is needed, because the killed run never got as far as putting an out.rtf in
    // place; the partial file must not count as an existing output.
    const RunResult next = run_program({"import", (d / "t.txt").string(), "-o", (d / "out.rtf").string()}, env);
    EXPECT_EQ(next.status, 0) << next.err;
    // Both kinds of leftover are gone after this one run: the partial output beside out.rtf and
    // the dead run's links below tmp.
    EXPECT_EQ(names_in(d.path()), (std::set<std::string>{fs::path(input).filename().string(), "t.txt", "out.rtf", "tmp"}));
}

// Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action kills the process. An ordinary
// exit with "File too large" is therefore possible only if the program does not let that signal
// end it and handles the failed write instead.
TEST(HostImport, AnOutputOverTheFileSizeLimitFailsAndLeavesNothing) {
    for (const char* mode : {"PLAINTX_NAMED_TEMP=0", "PLAINTX_NAMED_TEMP=1"}) {
        TempDir d;
        fs::copy_file(data_file("FASTOPEN.TXT"), d / "big.txt");
        int errPipe[2];
        ASSERT_EQ(pipe(errPipe), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            putenv(const_cast<char*>(mode));
            const rlimit limit{4096, 4096};
            // Set in the child after the fork, so the test itself stays unlimited; the limit lasts
            // through execl. It holds for regular files and not for pipes, so the error message
            // still gets out.
            setrlimit(RLIMIT_FSIZE, &limit);
            dup2(errPipe[1], 2);
            execl(PLAINTX_PROGRAM, PLAINTX_PROGRAM, "import", (d / "big.txt").c_str(), "-o", (d / "big.rtf").c_str(),
                  nullptr);
            _exit(127);
        }
        ::close(errPipe[1]);
        // The parent has closed its own copy of the writing end by now; with it open, read would
        // never report the end. Reading comes before waitpid so that a child with much to say
        // cannot block on a full pipe while the parent waits for it.
        std::string err;
        char buf[4096];
        for (ssize_t n; (n = ::read(errPipe[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
        ::close(errPipe[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << mode << " " << status;
        EXPECT_EQ(err, "plaintx: " + (d / "big.txt").string() + ": cannot write " + (d / "big.rtf").string() +
                           ": File too large\n")
            << mode;
        // With either setting the first 4096 bytes that did fit must not stay behind, neither as
        // big.rtf nor under a temporary name.
        EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"big.txt"})) << mode;
    }
}

TEST(HostBatch, AClosedStandardErrorStopsNoImport) {
    TempDir d;
    fs::create_directories(d / "in");
    for (const char* f : {"HISTORY.TXT", "ANSI.DOC", "FASTOPEN.TXT"}) fs::copy_file(data_file(f), d / "in" / f);
    // The one input that fails. It gives the program something to say on the closed standard error
    // and accounts for the status 1 below, while the three real documents must still be imported.
    write_file(d / "in" / "picture.bin", binary_bytes());
    for (const char* jobs : {"1", "3"}) {
        const fs::path out = d / (std::string("out") + jobs);
        RunOptions options;
        options.stderrClosed = true;
        const RunResult run =
            run_program({"import", "-r", (d / "in").string(), "--output-dir", out.string(), "--jobs", jobs}, options);
        EXPECT_EQ(run.status, 1) << "jobs " << jobs;
        EXPECT_EQ(names_in(out), (std::set<std::string>{"HISTORY.rtf", "ANSI.rtf", "FASTOPEN.rtf"})) << "jobs " << jobs;
    }
}

// An output folder is to appear when there is an output to put in it. "bad" holds nothing but
// inputs that yield none, a binary file and, one level down, an empty one, so neither out/bad nor
// out/bad/deeper may exist afterwards.
TEST(HostBatch, FoldersAreMadeForOutputsOnly) {
    TempDir d;
    fs::create_directories(d / "in" / "bad" / "deeper");
    fs::create_directories(d / "in" / "good");
    write_file(d / "in" / "top.txt", kText);
    write_file(d / "in" / "good" / "g.txt", kText);
    write_file(d / "in" / "bad" / "picture.bin", binary_bytes());
    write_file(d / "in" / "bad" / "deeper" / "empty.txt", "");
    // Run with one job and with two, since with several workers the folders could be made by a
    // different path or in a different order.
    for (const char* jobs : {"1", "2"}) {
        const fs::path out = d / (std::string("out") + jobs);
        const RunResult run = run_program({"import", "-r", (d / "in").string(), "--output-dir", out.string(), "--jobs", jobs});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(names_in(out), (std::set<std::string>{"top.rtf", "good", "good/g.rtf"})) << "jobs " << jobs;
    }
}

// Runs plaintx as an unprivileged user when this test runs as root, who can
// read any folder; empty when that cannot be done here.
std::optional<RunOptions> unprivileged() {
    RunOptions options;
    // Any other user is already bound by permissions, so default options do and nothing is put in
    // front of the command.
    if (geteuid() != 0) return options;
    options.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    // A trial run, because setpriv may be missing or the other user may have no access to the
    // program's folder. Callers must check for the empty result before using it, and skip.
    if (run_program({"--version"}, options).status != 0) return std::nullopt;
    return options;
}

TEST(HostBatch, AnOutputFolderThatCannotBeMadeIsSaidOnce) {
    TempDir d;
    write_file(d / "a.txt", kText);
    write_file(d / "b.txt", kText);
    write_file(d / "file", "in the way");
    // "file" is a regular file, so "file/out" cannot be created beneath it. Two inputs are given
    // to show that the cause is told once, not once per input, and without a summary line.
    const RunResult run = run_program(
        {"import", (d / "a.txt").string(), (d / "b.txt").string(), "--output-dir", (d / "file" / "out").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "plaintx: cannot make the output directory " + (d / "file" / "out").string() + ": " +
                           (d / "file").string() + " is not a directory\n");

    // A folder the user may not write in: the real cause, once.
    const auto options = unprivileged();
    if (!options) GTEST_SKIP() << "no unprivileged user can run the program here";
    // Opens the test's folder so that the other user can reach a.txt and b.txt; otherwise the run
    // could fail on its inputs before it came to the output folder.
    fs::permissions(d.path(), fs::perms::all);
    fs::create_directories(d / "locked");
    fs::permissions(d / "locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    const RunResult denied = run_program({"import", (d / "a.txt").string(), (d / "b.txt").string(), "--output-dir",
                                          (d / "locked" / "out" / "deeper").string()},
                                         *options);
    EXPECT_EQ(denied.status, 1);
    // The message names locked/out, the first folder that could not be made, and not the "deeper"
    // one that was asked for.
    EXPECT_EQ(denied.err, "plaintx: cannot make the output directory " + (d / "locked" / "out").string() +
                              ": Permission denied\n");
}

TEST(HostBatch, SeveralInputsGoBesideTheCurrentFolderUnlessTheyClash) {
    TempDir d;
    fs::create_directories(d / "x");
    fs::create_directories(d / "y");
    fs::create_directories(d / "here");
    write_file(d / "x" / "a.txt", kText);
    write_file(d / "x" / "b.txt", kText);
    write_file(d / "y" / "a.txt", "other\r\n");
    RunOptions options;
    // Neither -o nor --output-dir is given, so the outputs go to the current folder, under the
    // bare names of the inputs and not beside them.
    options.cwd = (d / "here").string();
    const RunResult run =
        run_program({"import", (d / "x/a.txt").string(), (d / "x/b.txt").string(), "--format", "text"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "plaintx: 2 of 2 files imported\n");
    EXPECT_EQ(names_in(d / "here"), (std::set<std::string>{"a.txt", "b.txt"}));
    // Empties the folder so that a.txt of the first run cannot be in the way of the second or be
    // mistaken for its result.
    fs::remove_all(d / "here");
    fs::create_directories(d / "here");
    const RunResult clash =
        run_program({"import", (d / "x/a.txt").string(), (d / "y/a.txt").string(), "--format", "text"}, options);
    EXPECT_EQ(clash.status, 1);
    // x/a.txt and y/a.txt would both become a.txt. The first one named keeps the output and the
    // second fails, without stopping the batch.
    EXPECT_EQ(clash.err, "plaintx: " + (d / "y/a.txt").string() + ": its output a.txt is already the output of " +
                             (d / "x/a.txt").string() + "\nplaintx: 1 of 2 files imported, 1 failed\n");
    // The content is that of x/a.txt; "other" would mean that the second input had overwritten the
    // first.
    EXPECT_EQ(read_file(d / "here" / "a.txt"), "one\ntwo\n\nthree\n");
}

TEST(HostBatch, AFolderThatCannotBeReadFailsTheRun) {
    const auto options = unprivileged();
    if (!options) GTEST_SKIP() << "no unprivileged user can run the program here";
    TempDir d;
    fs::permissions(d.path(), fs::perms::all);
    fs::create_directories(d / "in" / "locked");
    write_file(d / "in" / "a.txt", kText);
    write_file(d / "in" / "locked" / "b.txt", kText);
    fs::create_directories(d / "out");
    fs::permissions(d / "out", fs::perms::all);
    // Comes after b.txt was written, since a plain user could not put a file into the folder any
    // more.
    fs::permissions(d / "in" / "locked", fs::perms::none);
    const RunResult run =
        run_program({"import", "-r", (d / "in").string(), "--output-dir", (d / "out").string()}, *options);
    EXPECT_EQ(run.status, 1);
    // b.txt is not in the count because the program could never see it. The unreadable folder is
    // counted on its own, and it alone turns the status into 1 although every file found was
    // imported.
    EXPECT_EQ(run.err, "plaintx: " + (d / "in" / "locked").string() +
                           ": cannot read this directory (Permission denied)\n"
                           "plaintx: 1 of 1 file imported, 1 directory could not be read\n");
    EXPECT_TRUE(fs::exists(d / "out" / "a.rtf"));
    // The same folder given directly as the argument: "0 of 0 files" is still a failure and not an
    // empty success.
    const RunResult locked =
        run_program({"import", "-r", (d / "in" / "locked").string(), "--output-dir", (d / "out").string()}, *options);
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "plaintx: " + (d / "in" / "locked").string() +
                              ": cannot read this directory (Permission denied)\n"
                              "plaintx: 0 of 0 files imported, 1 directory could not be read\n");
    // With no permissions left, a plain user could not list or empty the folder, so they are
    // restored before the temporary tree is removed.
    fs::permissions(d / "in" / "locked", fs::perms::owner_all);
}

// The loader maps a shared library into memory, and touching a mapped page beyond the end of a
// shortened file ends the process with SIGBUS. The program has to find the damage first and report
// it with status 4.
TEST(HostModule, ADamagedModuleIsRefusedBeforeItIsLoaded) {
    TempDir d;
    const fs::path module = fs::path(PLAINTX_PROGRAM).parent_path() / "libplaintx.so";
    const std::string bytes = read_file(module);
    // Makes sure that every size below is a real cut: for 30000 bytes they are 10, 100, 10000 and
    // 29999. The last, a single byte short, is the hardest to notice.
    ASSERT_GT(bytes.size(), 10000u);
    write_file(d / "t.txt", kText);
    for (std::size_t size : {std::size_t{10}, std::size_t{100}, bytes.size() / 3, bytes.size() - 1}) {
        write_file(d / "cut.so", bytes.substr(0, size));
        for (const auto& args : {std::vector<std::string>{"--module", (d / "cut.so").string(), "info"},
                                 std::vector<std::string>{"--module", (d / "cut.so").string(), "import",
                                                          (d / "t.txt").string(), "--discard"}}) {
            const RunResult run = run_program(args);
            EXPECT_EQ(run.status, 4) << size;
            // Compares the start only, as the reason in the brackets may differ with the place of
            // the cut.
            EXPECT_EQ(run.err.rfind("plaintx: the filter module " + (d / "cut.so").string() + " is damaged (", 0), 0u)
                << size << run.err;
        }
    }
    write_file(d / "whole.so", bytes);
    // A full copy under another name and in another folder is accepted, so the refusals above come
    // from the missing bytes and not from the place.
    EXPECT_EQ(run_program({"--module", (d / "whole.so").string(), "info"}).status, 0);
}

TEST(HostBatch, NamesFromAListImportLikeNamesOnTheCommandLine) {
    TempDir d;
    fs::create_directories(d / "in");
    // The name with a line feed can be passed as an argument or ended by a zero byte, but not in a
    // list with one name a line. picture.bin fails in each run, so the error messages can be
    // compared as well.
    const std::vector<std::string> names = {"HISTORY.TXT", "ANSI.DOC", "line\nbreak.txt", "picture.bin"};
    for (const auto& n : names) {
        if (n == "picture.bin") write_file(d / "in" / n, binary_bytes());
        else fs::copy_file(data_file(n == "line\nbreak.txt" ? "HISTORY.TXT" : n), d / "in" / n);
    }
    std::vector<std::string> args = {"import", "--output-dir", (d / "argv").string(), "--format", "text"};
    for (const auto& n : names) args.push_back((d / "in" / n).string());
    const RunResult byArgs = run_program(args);
    EXPECT_EQ(byArgs.status, 1);

    // Zero-terminated on standard input, as find -print0 writes them.
    std::string nul;
    // Adding '\0' as a character keeps it in the string; as part of a string literal it would be
    // taken for the end and lost.
    for (const auto& n : names) nul += (d / "in" / n).string() + '\0';
    write_file(d / "list0", nul);
    RunOptions fromStdin;
    fromStdin.stdinFile = (d / "list0").string();
    const RunResult byNul = run_program(
        {"import", "--files-from", "-", "-0", "--output-dir", (d / "nul").string(), "--format", "text", "--jobs", "2"},
        fromStdin);
    EXPECT_EQ(byNul.status, 1);
    // Same inputs, same messages: one refusal and one summary, although this run took its names
    // from standard input and used two jobs.
    EXPECT_EQ(byNul.err, byArgs.err);
    EXPECT_EQ(names_in(d / "nul"), names_in(d / "argv"));
    // The oddly named file is a copy of HISTORY.TXT, so its output must equal that file's, which
    // shows that the line feed in the name did not split it in two.
    EXPECT_EQ(read_file(d / "nul" / "line\nbreak.txt"), read_file(d / "argv" / "HISTORY.txt"));

    // One a line, from a file: CR LF ends and empty lines are fine, and the
    // command line's own names come first.
    std::string lines = "\r\n";
    // Each name ends in CR LF and is followed by an empty line, and the list starts with one too.
    // A CR kept as part of a name would give "file not found", and an empty line taken for a name
    // would raise the count above the 3 expected.
    for (const auto& n : {"ANSI.DOC", "picture.bin"}) lines += (d / "in" / n).string() + "\r\n\n";
    write_file(d / "list", lines);
    const RunResult byLines = run_program({"import", (d / "in/HISTORY.TXT").string(), "--files-from",
                                           (d / "list").string(), "--output-dir", (d / "lines").string()});
    EXPECT_EQ(byLines.status, 1);
    EXPECT_EQ(byLines.err, "plaintx: " + (d / "in/picture.bin").string() +
                               ": not a text file (fewer than 80 % text bytes in its first 100 bytes)\n"
                               "plaintx: 2 of 3 files imported, 1 failed\n");
    EXPECT_EQ(names_in(d / "lines"), (std::set<std::string>{"HISTORY.rtf", "ANSI.rtf"}));
}

// Every option that --help lists is in the manual page's synopsis.
TEST(HostDocs, TheManualPageSynopsisListsEveryOption) {
    // Guards against an option that is added to the program but not to the manual page. It
    // compares the text of --help with the page's source, so it relies on the layout of both.
    std::string page = read_file(PLAINTX_MANUAL_PAGE);
    const auto from = page.find(".SH SYNOPSIS");
    ASSERT_NE(from, std::string::npos);
    std::string synopsis = page.substr(from, page.find(".SH", from + 1) - from);
    // The page writes a hyphen as "\-"; turning it into a plain "-" lets the names from --help be
    // searched for as they are.
    for (std::size_t at; (at = synopsis.find("\\-")) != std::string::npos;) synopsis.replace(at, 2, "-");
    for (const char* command : {"import", "tokens"}) {
        // The command's own lines, up to the next command's.
        const auto begin = synopsis.find(std::string(".B ") + (command == std::string("tokens") ? "plaintx tokens" : "import"));
        ASSERT_NE(begin, std::string::npos) << command;
        const std::string lines = synopsis.substr(begin, synopsis.find(".br", begin) - begin);
        const RunResult help = run_program({command, "--help"});
        ASSERT_EQ(help.status, 0);
        std::size_t options = 0;
        // An option's line in the help is indented by two spaces, so its first hyphen is at + 3.
        // The name part runs to the next space or line end: "  -0,--null  ..." gives "-0,--null".
        for (std::size_t at = help.out.find("\n  -"); at != std::string::npos; at = help.out.find("\n  -", at + 1)) {
            const std::string names = help.out.substr(at + 3, help.out.find_first_of(" \n", at + 3) - at - 3);
            if (names == "-h,--help") continue;
            // "-0,--null": either form will do.
            bool listed = false;
            // Splits at the commas: "-0,--null" gives "-0" (b = 0, e = 2) and "--null" (b = 3, e =
            // 9), and then b = 10 ends the loop. min turns the npos after the last name into the
            // length.
            for (std::size_t b = 0; b <= names.size();) {
                const std::size_t e = std::min(names.find(',', b), names.size());
                const std::string name = names.substr(b, e - b);
                const auto hit = lines.find(name);
                // The character after the hit must not be a letter or digit, so that "-o" is not
                // taken as listed merely because it occurs inside "--output", where a "u" follows.
                listed |= hit != std::string::npos &&
                          (hit + name.size() == lines.size() || !std::isalnum(static_cast<unsigned char>(lines[hit + name.size()])));
                b = e + 1;
            }
            EXPECT_TRUE(listed) << command << " " << names;
            ++options;
        }
        // If the layout of the help changed, the search would find no options and the loop would
        // pass without checking anything; this makes that a failure.
        EXPECT_GT(options, 0u) << command;
    }
}

}  // namespace
}  // namespace ptx::host::test
