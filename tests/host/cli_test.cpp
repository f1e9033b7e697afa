// The plaintx program as a user meets it: its refusals and messages, the
// tokens format, outputs that appear whole or not at all, any file name, and
// batches, serial or spread over workers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <map>

#include "program_runner.h"

namespace ptx::host::test {
namespace {

namespace fs = std::filesystem;

// The match is a plain, case-sensitive substring search, so a message may gain words around the
// expected part without failing a test. An empty part matches every string and would test nothing.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Two lines, an empty one and a third, each ended by CR LF. Plain import as text gives
// "one\ntwo\n\nthree\n" and --strip-cr gives "one two \nthree \n". Several tests, and the
// hexadecimal string in JsonLinesOfTheImport, spell these results out, so a change here must be
// carried into them.
const std::string kText = "one\r\ntwo\r\n\r\nthree\r\n";

// Bytes that the import must refuse as not text. Every fourth of the 100 is 'a' and the others are
// control codes 1 to 3, so 25 % are text where the message asks for 80 %. The length matches the
// 100 bytes which that message speaks of, and no byte is zero.
std::string binary_bytes() {
    std::string s;
    for (int i = 0; i < 100; ++i) s.push_back(static_cast<char>(i % 4 == 0 ? 'a' : 1 + i % 3));
    return s;
}

// Runs one command line per row and checks both the exit status and a part of the message. In
// these rows 2 stands for a command line that is refused, 3 for an import cancelled in the dialog
// and 4 for a filter module that cannot be loaded.
TEST(HostCli, RefusesWhatCannotBeDone) {
    TempDir d;
    write_file(d / "t.txt", kText);
    const std::string t = (d / "t.txt").string();
    // The rows for --spaces sit on the limits their messages name: 2 and 80 are both refused,
    // which leaves 3 to 79. The module rows cover a path that does not exist and a file that
    // exists but is plain text.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } rows[] = {
        {{"import", t, t, "-o", (d / "x.rtf").string()}, 2, "use --output-dir"},
        {{"import", t, "-o", "-", "--keep-tables"}, 2, "--keep-tables needs --strip-cr"},
        {{"tokens", t, "--keep-tables"}, 2, "--keep-tables needs --strip-cr"},
        {{"import", t, "-o", "-", "--spaces", "2"}, 2, "Number of spaces must be greater than 2."},
        {{"import", t, "-o", "-", "--spaces", "80"}, 2, "Number of spaces must be less than 80."},
        {{"import", t, "-o", "-", "--spaces", "many"}, 2, "Number of spaces invalid."},
        {{"import", t, "-o", "-", "--format", "pdf"}, 2, "--format"},
        {{"import", t, "-o", "-", "--dialog", "press 3"}, 2, "--dialog"},
        {{"import", t, "-o", "-", "--dialog", "click 1", "--mono"}, 2, "cannot be used together"},
        {{"import", t, "--discard", "-o", "-"}, 2, "cannot be used together"},
        {{"import", t, "-o", "-", "--reflow", "--strip-cr"}, 2, "--reflow and --strip-cr cannot be used together"},
        {{"import", t, "-o", "-", "--reflow", "--spaces", "4"}, 2, "--reflow and --spaces cannot be used together"},
        {{"tokens"}, 2, "FILE"},
        {{"frobnicate"}, 2, "is not a command"},
        {{"--module", (d / "none.so").string(), "import", t, "-o", "-"}, 4, "cannot load the filter module"},
        {{"--module", t, "info"}, 4, "cannot load the filter module"},
        {{"import", t, "-o", "-", "--dialog", "click 2"}, 3, "t.txt: cancelled"},
        {{"import", t, "-o", "-", "--dialog", "click 3"}, 3, "t.txt: cancelled"},
    };
    for (const auto& r : rows) {
        const RunResult run = run_program(r.args);
        std::string line;
        // The arguments are joined only to label a failure, as the rows are otherwise hard to tell
        // apart in the output.
        for (const auto& a : r.args) line += a + " ";
        EXPECT_EQ(run.status, r.status) << line << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, r.says)) << line << "\n" << run.err;
    }
}

// Checks the messages for single files that cannot be imported. They are compared whole, from the
// program's name to the line end, so an extra warning or a summary line would fail the test as
// well.
TEST(HostCli, MessagesNameTheFile) {
    TempDir d;
    write_file(d / "bin.dat", binary_bytes());
    write_file(d / "empty.txt", "");
    fs::create_directory(d / "folder");
    const struct {
        std::string name;
        const char* says;
    } rows[] = {
        {"bin.dat", ": not a text file (fewer than 80 % text bytes in its first 100 bytes)"},
        {"empty.txt", ": the file is empty"},
        {"missing.txt", ": file not found"},
        {"folder", ": is a directory (use --recursive to import what it holds)"},
    };
    for (const auto& r : rows) {
        // The message must repeat the path exactly as it was given on the command line, so the
        // same string serves as argument and as expected text.
        const std::string path = (d / r.name).string();
        const RunResult run = run_program({"import", path, "-o", (d / "out.rtf").string()});
        EXPECT_EQ(run.status, 1) << r.name;
        EXPECT_EQ(run.err, "plaintx: " + path + r.says + "\n");
        // All rows share one output name. No refused import may create it, not even as an empty
        // file.
        EXPECT_FALSE(fs::exists(d / "out.rtf")) << r.name;
        // The tokens command reads its file by the same rules, so it must end with the same status
        // for each of these inputs.
        const RunResult tokens = run_program({"tokens", path});
        EXPECT_EQ(tokens.status, 1);
    }
}

// A file with Unix line ends imports as its lines; imported as it is, its
// lines run together and the person is told why. A DOS file gets no word.
TEST(HostImport, UnixLineEndsAreReadAsLinesOrAsTheyAreWithAWarning) {
    TempDir d;
    write_file(d / "unix.txt", "one\ntwo\n");
    write_file(d / "dos.txt", kText);
    // Without --line-ends the LF endings are recognised and the lines come out whole, so there is
    // nothing to warn about and the error output stays empty.
    const RunResult lines = run_program({"import", (d / "unix.txt").string(), "-o", (d / "l.txt").string()});
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(read_file(d / "l.txt"), "one\ntwo\n");
    EXPECT_EQ(lines.err, "");
    const RunResult unix = run_program(
        {"import", (d / "unix.txt").string(), "-o", (d / "u.txt").string(), "--line-ends", "as-is"});
    EXPECT_EQ(unix.status, 0) << unix.err;
    // Both LF bytes vanish from the text. The one line end left is that which closes the document,
    // hence "onetwo\n" and not "onetwo".
    EXPECT_EQ(read_file(d / "u.txt"), "onetwo\n");
    EXPECT_EQ(unix.err, "plaintx: " + (d / "unix.txt").string() +
                            ": warning: its lines end in LF alone, not CR LF as in DOS files; the import "
                            "breaks lines only at CR, so they run together (without --line-ends as-is they "
                            "are read as lines)\n");
    // A value that --line-ends does not know is an error of the command line, status 2, and not a
    // failed import, status 1.
    const RunResult bad = run_program({"import", (d / "unix.txt").string(), "--line-ends", "unix"});
    EXPECT_EQ(bad.status, 2);
    const RunResult dos = run_program({"import", (d / "dos.txt").string(), "-o", (d / "d.txt").string()});
    EXPECT_EQ(dos.status, 0) << dos.err;
    EXPECT_EQ(dos.err, "");
    // Workers tell the parent which file deserves the warning.
    const RunResult batch = run_program({"import", (d / "unix.txt").string(), (d / "dos.txt").string(), "--jobs",
                                         "2", "--output-dir", (d / "out").string(), "--line-ends", "as-is"});
    EXPECT_EQ(batch.status, 0) << batch.err;
    // The batch must print the very warning of the single run, once, though two files were
    // imported: the DOS file earns none. The summary line follows it, and a warning alone leaves
    // the exit status at 0.
    EXPECT_EQ(batch.err, unix.err + "plaintx: 2 of 2 files imported\n");
}

// A new output has the permissions the umask leaves of 0666, whether it is
// written unnamed or under a hidden name; a replaced one keeps those of the
// file it replaces.
TEST(HostImport, OutputsHaveThePermissionsOfNewFilesOrOfTheFileReplaced) {
    TempDir d;
    write_file(d / "t.txt", kText);
    for (const char* named : {"PLAINTX_NAMED_TEMP=0", "PLAINTX_NAMED_TEMP=1"}) {
        for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
            // The umask belongs to the whole test process and is inherited by the program it
            // starts. It is put back right after the run, before the first ASSERT can leave the
            // test, so later tests do not create files under a strange mask.
            const mode_t was = ::umask(mask);
            const fs::path out = d / "t.rtf";
            // The same path is used in all six rounds. It has to go first, or the run without
            // --force would be refused because the file of the previous round is there.
            fs::remove(out);
            const RunResult made = run_program({"import", (d / "t.txt").string(), "-o", out.string()}, {named});
            ::umask(was);
            // The mask is shown in decimal: 022 appears as 18 and 077 as 63.
            SCOPED_TRACE(std::string(named) + " umask " + std::to_string(mask));
            ASSERT_EQ(made.status, 0) << made.err;
            // For the three masks this gives 0644 for 022, 0600 for 077 and 0666 for 0.
            EXPECT_EQ(fs::status(out).permissions(), static_cast<fs::perms>(0666 & ~mask));
            // 0604 is a mode that none of the three masks yields for a new file, so finding it
            // after the second run shows that it was kept and not made afresh.
            fs::permissions(out, static_cast<fs::perms>(0604));
            const RunResult replaced = run_program({"import", (d / "t.txt").string(), "-o", out.string(), "--force"}, {named});
            ASSERT_EQ(replaced.status, 0) << replaced.err;
            EXPECT_EQ(fs::status(out).permissions(), static_cast<fs::perms>(0604));
        }
    }
}

// The reflow end to end: the paragraphs of a small manual joined, its
// heading, rule, list and table kept, in every format, by one process or by
// workers alike.
TEST(HostImport, ReflowJoinsParagraphsAndKeepsTheLayout) {
    TempDir d;
    // Each part tests one decision: a heading with its rule, a paragraph wrapped over two lines, a
    // numbered list and a table aligned with spaces. Only the wrapped paragraph may be joined.
    const std::string manual =
        "INSTALLING\r\n"
        "----------\r\n"
        "Copy the files to a directory of your own and add that directory to the\r\n"
        "PATH in AUTOEXEC.BAT, so that the program is found from any drive.\r\n"
        "\r\n"
        "  1. Insert the disk.\r\n"
        "  2. Type INSTALL.\r\n"
        "\r\n"
        "FILE.EXE     34567   the program\r\n"
        "FILE.DOC      8901   this manual\r\n";
    write_file(d / "MANUAL.DOC", manual);
    write_file(d / "COPY.DOC", manual);
    const RunResult text = run_program({"import", (d / "MANUAL.DOC").string(), "-o", "-", "--format", "text", "--reflow"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The break after "to the" becomes a single space. The indentation of the list and the runs of
    // spaces that align the table must come through unchanged.
    EXPECT_EQ(text.out,
              "INSTALLING\n"
              "----------\n"
              "Copy the files to a directory of your own and add that directory to the PATH in AUTOEXEC.BAT, so "
              "that the program is found from any drive.\n"
              "\n"
              "  1. Insert the disk.\n"
              "  2. Type INSTALL.\n"
              "\n"
              "FILE.EXE     34567   the program\n"
              "FILE.DOC      8901   this manual\n");
    const RunResult rtf = run_program({"import", (d / "MANUAL.DOC").string(), "-o", "-", "--format", "rtf", "--reflow"});
    // The searched words lie across the old line break, "to the" ending one line and "PATH in"
    // starting the next, so they are found only if the two lines were really joined in RTF too.
    EXPECT_TRUE(contains(rtf.out, "directory to the PATH in")) << rtf.out;
    const RunResult batch = run_program({"import", (d / "MANUAL.DOC").string(), (d / "COPY.DOC").string(),
                                         "--output-dir", (d / "out").string(), "--format", "text", "--reflow",
                                         "--jobs", "2"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    // The copy has the same content as the first file, so a worker's output can be held against
    // what the single process wrote to standard output.
    EXPECT_EQ(read_file(d / "out" / "COPY.txt"), text.out);
    // A Unix copy of the manual, its lines ending in LF alone, gives the same paragraphs.
    std::string unix_manual;
    for (const char c : manual) {
        if (c != '\r') unix_manual.push_back(c);
    }
    write_file(d / "UNIX.TXT", unix_manual);
    const RunResult lf = run_program({"import", (d / "UNIX.TXT").string(), "-o", "-", "--format", "text", "--reflow"});
    ASSERT_EQ(lf.status, 0) << lf.err;
    EXPECT_EQ(lf.out, text.out);
}

// Fixes the output format of the tokens command to the byte: one JSON object per line for a normal
// import, for a file refused at opening, for a dialog that complains and for a buffer that is too
// small. Programs that read this output depend on the key names and their order.
TEST(HostTokens, JsonLinesOfTheImport) {
    TempDir d;
    write_file(d / "t.txt", kText);
    // At 256 bytes the short text fits one token, so the whole import is three lines. A much
    // smaller file or buffer change could split the string and break the exact comparison.
    const RunResult run = run_program({"tokens", (d / "t.txt").string(), "--strip-cr", "--buffer", "256"});
    EXPECT_EQ(run.status, 0) << run.err;
    // With --strip-cr each CR LF after text becomes a space and the empty line becomes a lone CR:
    // "one " and "two ", then "\r", then "three ".
    EXPECT_EQ(run.out,
              "{\"code\":16,\"name\":\"IT_TAB_RULER\",\"hex\":\"1400d0020000a005000070080000400b0000100e0000e010"
              "0000b01300008016000050190000201c0000f01e0000c02100009024000060270000302a0000002d0000d02f0000a03200"
              "007035000040380000\"}\n"
              "{\"code\":17,\"name\":\"IT_STRING\",\"hex\":\"6f6e652074776f200d746872656520\","
              "\"text\":\"one two \\rthree \"}\n"
              "{\"code\":41,\"name\":\"IT_END_OF_FILE\",\"hex\":\"\"}\n");

    // With --mono the output also names a face table and selects a face from it, two tokens that
    // other token readers must expect.
    const RunResult mono = run_program({"tokens", (d / "t.txt").string(), "--mono"});
    EXPECT_TRUE(contains(mono.out, "\"name\":\"IT_FACE_NAME_TABLE\",\"hex\":\"0100436f7572696572"));
    EXPECT_TRUE(contains(mono.out, "{\"code\":1,\"name\":\"IT_FACE\",\"hex\":\"0000\"}\n"));

    write_file(d / "bin.dat", binary_bytes());
    const RunResult refused = run_program({"tokens", (d / "bin.dat").string()});
    // When the file cannot be opened there are no tokens at all. A single object gives the status
    // and its words, and the list of dialog messages is there even when empty.
    EXPECT_EQ(refused.out,
              "{\"open_status\":5301,\"message\":\"not a text file (fewer than 80 % text bytes in its first 100 "
              "bytes)\",\"dialog_messages\":[]}\n");
    const RunResult invalid = run_program({"tokens", (d / "t.txt").string(), "--spaces", "2"});
    EXPECT_EQ(invalid.status, 2);
    // The dialog's own text is shown raw, with its line break and tab, while the import command
    // reports it as one smooth sentence. The open status says cancelled, yet the exit status is 2,
    // as the cause was a bad option value.
    EXPECT_EQ(invalid.out,
              "{\"open_status\":5355,\"message\":\"cancelled\",\"dialog_messages\":[{\"caption\":\"Ascii import "
              "filter\",\"text\":\"Number of spaces must be greater \\r\\n\\t than 2.\"}]}\n");
    const RunResult tiny = run_program({"tokens", (d / "t.txt").string(), "--buffer", "81"});
    EXPECT_EQ(tiny.status, 1);
    // The payload of the error token is the status in two bytes, low byte first: c8 14 is 0x14c8,
    // which is 5320, the number shown beside it.
    EXPECT_TRUE(contains(tiny.out, "\"name\":\"IT_ERROR\",\"hex\":\"c814\",\"status\":5320}")) << tiny.out;
    // A buffer too small even for the status says the same.
    for (const char* size : {"1", "2", "81"}) {
        // A buffer of 1 byte cannot hold the two bytes of the status, 2 bytes just can, and 81 is
        // one short of the smallest size accepted. The person must read the same message in all
        // three cases.
        const RunResult r = run_program({"tokens", (d / "t.txt").string(), "--buffer", size});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "plaintx: " + (d / "t.txt").string() +
                             ": read error after 0 bytes (the token buffer is smaller than 82 bytes)\n")
            << size;
    }
}

// The text of a tokens run, its strings joined.
std::string joined_text(const std::string& jsonl) {
    // The result stays in hexadecimal. Two runs have equal text exactly when these digit strings
    // are equal, so there is no need to decode them.
    std::string text;
    for (std::size_t at = jsonl.find("\"IT_STRING\",\"hex\":\""); at != std::string::npos;
         at = jsonl.find("\"IT_STRING\",\"hex\":\"", at + 1)) {
        // 19 is the length of the searched text, from the quote before IT_STRING to the one that
        // opens the value, so b is the first digit. Hexadecimal digits contain no quote, so the
        // next quote ends the value. The length must change with the search text.
        const std::size_t b = at + 19;
        text += jsonl.substr(b, jsonl.find('"', b) - b);
    }
    return text;
}

// Where a string is cut into tokens depends on the buffer, but the joined text must not. The sizes
// run from 82, the smallest accepted, to 65535, the largest a 16-bit size can hold, with odd ones
// between them to move the cuts.
TEST(HostTokens, SameTextWhateverTheBufferSize) {
    const std::string file = data_file("HISTORY.TXT").string();
    for (const auto& options : {std::vector<std::string>{}, {"--strip-cr", "--keep-tables", "--spaces", "4"}}) {
        std::string first;
        for (const char* size : {"82", "83", "97", "256", "1000", "4096", "65535"}) {
            std::vector<std::string> args = {"tokens", file, "--buffer", size};
            args.insert(args.end(), options.begin(), options.end());
            const RunResult run = run_program(args);
            ASSERT_EQ(run.status, 0) << size << run.err;
            const std::string text = joined_text(run.out);
            // The run with the smallest buffer supplies the text that the others are compared
            // with.
            if (first.empty()) first = text;
            EXPECT_EQ(text, first) << "buffer " << size;
        }
        // Guards against a hollow success, as seven empty results would also be equal. 3000 digits
        // stand for 1500 bytes of text.
        EXPECT_GT(first.size(), 3000u);
    }
}

// A file paired and written beside the filter (as a large one is, where
// processors are idle) is the document its pieces give, whatever the tokens
// it comes in, in each view, and no text after a zero byte is lost or left
// behind for a later token.
TEST(HostImport, ALargeFileIsWrittenAsItsPiecesAre) {
    // Only the runs over the large file get this environment. The small piece is imported without
    // it, so the expected text comes from the ordinary way.
    RunOptions threads;
    threads.env = {"PLAINTX_THREADS=1"};
    TempDir d;
    // The length 11 has to be given, because a plain literal would end at its zero byte: 4
    // letters, the zero, 4 letters, CR and LF. The 300 letters after it are longer than the
    // smallest buffer used below, so that line is sure to span several tokens.
    const std::string piece =
        read_file(data_file("FASTOPEN.TXT")) + std::string("zero\0byte\r\n", 11) + std::string(300, 'z') + "\r\n";
    std::string large;
    while (large.size() < (1u << 19)) large += piece;
    // The division leaves no remainder, since the file is built from whole pieces until it holds
    // at least 524288 bytes.
    const std::size_t copies = large.size() / piece.size();
    write_file(d / "piece.txt", piece);
    write_file(d / "large.txt", large);
    for (const char* view : {"--codepage=437", "--ansi"}) {
        const RunResult one = run_program({"import", (d / "piece.txt").string(), "-o", "-", "--format", "text", view});
        ASSERT_EQ(one.status, 0) << one.err;
        std::string expected;
        // Repeating the output of one piece is valid because the piece ends in CR LF, so no line
        // runs on from one copy into the next.
        for (std::size_t i = 0; i < copies; ++i) expected += one.out;
        std::string rtf;
        for (const char* size : {"83", "4096", "32768"}) {
            const std::string file = (d / "large.txt").string();
            const RunResult text =
                run_program({"import", file, "-o", "-", "--format", "text", view, "--buffer", size}, threads);
            EXPECT_EQ(text.status, 0) << text.err;
            // A plain truth test keeps a failure from printing two texts of half a megabyte.
            EXPECT_TRUE(text.out == expected) << view << " buffer " << size;
            const RunResult r =
                run_program({"import", file, "-o", "-", "--format", "rtf", view, "--buffer", size}, threads);
            // An RTF document has a header of its own, so it cannot be made by repeating the
            // piece. Here the first buffer size sets the document which the others must match.
            if (rtf.empty()) rtf = r.out;
            EXPECT_TRUE(r.out == rtf) << view << " buffer " << size;
        }
    }
}

// The format comes from the extension of the output, but --format wins over it: b.rtf with
// --format text holds plain text. With --output-dir there is no output name to go by, so the name
// is made from the input's and the format's extension, t.txt becoming t.html.
TEST(HostImport, FormatFromTheOutputOrTheOption) {
    TempDir d;
    write_file(d / "t.txt", kText);
    const std::string t = (d / "t.txt").string();
    const struct {
        std::vector<std::string> args;
        const char* file;
        const char* begins;
    } rows[] = {
        {{"-o", (d / "a.rtf").string()}, "a.rtf", "{\\rtf1\\ansi\\ansicpg1252"},
        {{"-o", (d / "a.html").string()}, "a.html", "<!DOCTYPE html>"},
        {{"-o", (d / "a.txt").string()}, "a.txt", "one\ntwo\n\nthree\n"},
        {{"-o", (d / "a.jsonl").string()}, "a.jsonl", "{\"code\":16"},
        {{"-o", (d / "b.rtf").string(), "--format", "text"}, "b.rtf", "one\ntwo\n"},
        {{"--output-dir", (d / "out").string(), "--format", "html"}, "out/t.html", "<!DOCTYPE html>"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> args = {"import", t};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const RunResult run = run_program(args);
        EXPECT_EQ(run.status, 0) << r.file << run.err;
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the file begins with the expected text.
        EXPECT_EQ(read_file(d / r.file).rfind(r.begins, 0), 0u) << r.file;
    }
    const RunResult out = run_program({"import", t, "-o", "-", "--format", "text", "--strip-cr"});
    EXPECT_EQ(out.out, "one two \nthree \n");
}

TEST(HostImport, TextAfterAZeroByteIsKept) {
    TempDir d;
    // 19 counts the bytes on both sides of the zero: 9 for "abc", the zero, "def" and CR LF, and
    // 10 for the second line. Without the length the file would end after "abc".
    write_file(d / "nul.txt", std::string("abc\0def\r\nline two\r\n", 19));
    const RunResult text = run_program({"import", (d / "nul.txt").string(), "-o", "-", "--format", "text"});
    // The zero byte itself is dropped and the letters around it close up.
    EXPECT_EQ(text.out, "abcdef\nline two\n");
    // The tokens show the payload as the contract has a host read it.
    const RunResult tokens = run_program({"tokens", (d / "nul.txt").string()});
    // The quote and comma after 616263 belong to the check: they show that the string stops after
    // "abc", as a C host would read it.
    EXPECT_TRUE(contains(tokens.out, "\"IT_STRING\",\"hex\":\"616263\",")) << tokens.out;
}

// Tokens of every length follow one another in the one buffer: a short one
// after a long one shows none of the long one's text, and no text after a
// zero byte is lost, whatever the buffer size.
TEST(HostImport, ZeroBytesLoseNoTextAndLeaveNothingBehindAtAnyBufferSize) {
    TempDir d;
    std::string file, expected;
    for (int line = 0; line < 300; ++line) {
        // Lengths run from 0 to 189 and jump from line to line, such as 0, 37, 74, 111, 148, 185,
        // 32. As 37 and 190 share no factor, the first 190 lines have every length once. The
        // letter changes with each line, so text left over from an earlier token shows up as a
        // wrong letter.
        const std::string words(static_cast<std::size_t>(line * 37 % 190), static_cast<char>('a' + line % 26));
        file += words.substr(0, words.size() / 2) + (line % 3 == 0 ? std::string(1, '\0') : "") +
                words.substr(words.size() / 2) + "\r\n";
        expected += words + "\n";
    }
    write_file(d / "nul.txt", file);
    for (const char* size : {"82", "83", "300", "4096", "65535"}) {
        const RunResult r =
            run_program({"import", (d / "nul.txt").string(), "-o", "-", "--format", "text", "--buffer", size});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == expected) << "buffer " << size;
    }
}

// An existing output is kept unless --force is given, and an input is protected even then.
TEST(HostImport, ReplacesAnOutputOnlyWithForce) {
    TempDir d;
    write_file(d / "t.txt", kText);
    write_file(d / "t.rtf", "older");
    const std::string t = (d / "t.txt").string();
    RunResult run = run_program({"import", t, "-o", (d / "t.rtf").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "t.rtf exists (use --force to replace it)")) << run.err;
    EXPECT_EQ(read_file(d / "t.rtf"), "older");
    run = run_program({"import", t, "-o", (d / "t.rtf").string(), "--force"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(read_file(d / "t.rtf"), "three"));
    // The input is never an output, whatever the path says.
    run = run_program({"import", t, "-o", (d / "." / "t.txt").string(), "--force", "--format", "text"});
    EXPECT_EQ(run.status, 1);
    // The path was spelt with an extra "." directory, so comparing the names as strings would not
    // notice that the output is the input.
    EXPECT_TRUE(contains(run.err, "t.txt is an input of this run")) << run.err;
    EXPECT_EQ(read_file(d / "t.txt"), kText);
    // Only t.txt and t.rtf may remain. A temporary file left by the refused or the successful run
    // would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 2) << "no temporary left";
}

TEST(HostImport, AReadErrorLeavesNoPartialFileAndTheOlderOneIntact) {
    TempDir d;
    // The first line steers the fake module: it delivers 40 bytes and then fails with status 30,
    // which the message below turns into "read error after 40 bytes (read fault)".
    write_file(d / "bad.txt", "FAKE read-error 40 30\r\n" + std::string(200, 'x'));
    write_file(d / "bad.rtf", "older");
    const RunResult run = run_program({"--module", PLAINTX_FAKE_MODULE, "import", (d / "bad.txt").string(), "-o",
                                 (d / "bad.rtf").string(), "--force"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "plaintx: " + (d / "bad.txt").string() + ": read error after 40 bytes (read fault)\n");
    // --force permits replacing the older file, but only a finished import may do so.
    EXPECT_EQ(read_file(d / "bad.rtf"), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 2) << "no temporary left";

    // Every status has words for it.
    const struct {
        int status;
        const char* says;
    } rows[] = {{5, "access denied"}, {32, "in use by another program"}, {5311, "no memory for another import (the filter's heap is full)"},
                {30, "read fault"},   {4321, "error 4321"}};
    for (const auto& r : rows) {
        write_file(d / "s.txt", "FAKE open-status " + std::to_string(r.status) + "\r\n");
        const RunResult s = run_program({"--module", PLAINTX_FAKE_MODULE, "import", (d / "s.txt").string(), "--discard"});
        EXPECT_EQ(s.status, 1);
        // Status 32 alone carries a further term in brackets. A status without words of its own,
        // such as 4321, is reported by its number.
        EXPECT_EQ(s.err, "plaintx: " + (d / "s.txt").string() + ": " + r.says + (r.status == 32 ? " (sharing violation)\n" : "\n"))
            << s.err;
    }
}

// Imports the same content under names that are long, outside the code page, not valid UTF-8 or
// full of shell characters. The import of a plain name sets the text that all of them must give,
// first one by one and then as a batch.
TEST(HostImport, AnyNameImports) {
    TempDir d;
    const std::string content = read_file(data_file("HISTORY.TXT"));
    write_file(d / "plain.txt", content);
    const RunResult plain = run_program({"import", (d / "plain.txt").string(), "-o", "-", "--format", "text", "--strip-cr"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    fs::create_directories(d / std::string(60, 'd') / std::string(60, 'e'));
    const std::vector<std::string> names = {
        std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(40, 'f') + ".txt",  // too long
        "caf\xc3\xa9 \xe2\x82\xac.txt",    // code page 1252 has both
        "\xd0\x9f\xd1\x80\xd0\xb8.txt",    // Cyrillic: not in 1252
        "latin1-\xe9.txt",                 // not UTF-8 at all
        "a b;$(echo x)'\"`&|*?.txt",       // shell characters
    };
    for (const auto& name : names) {
        write_file(d / name, content);
        const RunResult run = run_program({"import", (d / name).string(), "-o", "-", "--format", "text", "--strip-cr"});
        EXPECT_EQ(run.status, 0) << name << run.err;
        EXPECT_EQ(run.out, plain.out) << name;
        // All names write into one folder without --force, so this also shows that no two of them
        // are turned into the same output name.
        const RunResult rtf = run_program({"import", (d / name).string(), "--output-dir", (d / "out").string(), "--strip-cr"});
        EXPECT_EQ(rtf.status, 0) << name << rtf.err;
    }
    // All at once, in workers: the same documents, and nothing of the
    // arranged names is left behind.
    fs::create_directories(d / "tmp");
    std::vector<std::string> args = {"import", "--output-dir", (d / "all").string(), "--strip-cr", "--format", "text",
                                     "--jobs", "3"};
    for (const auto& name : names) args.push_back((d / name).string());
    // The temporary folder is private to this run, so whatever is left in it afterwards can only
    // come from this run.
    const RunResult all = run_program(args, {"TMPDIR=" + (d / "tmp").string()});
    EXPECT_EQ(all.status, 0) << all.err;
    std::size_t outputs = 0;
    for (const auto& e : fs::directory_iterator(d / "all")) {
        EXPECT_EQ(read_file(e.path()), plain.out) << e.path();
        ++outputs;
    }
    // The loop checks only the outputs it finds. The count is what notices a missing one.
    EXPECT_EQ(outputs, names.size());
    EXPECT_TRUE(fs::is_empty(d / "tmp"));
}

// The two runs differ only in --removable naming the folder of the file, so a difference in the
// output could have no other cause.
TEST(HostImport, RemovableMediaGiveTheSameDocument) {
    TempDir d;
    fs::create_directory(d / "disk");
    fs::copy_file(data_file("ANSI.DOC"), d / "disk" / "ANSI.DOC");
    const RunResult fixed = run_program({"import", (d / "disk/ANSI.DOC").string(), "-o", "-", "--strip-cr"});
    const RunResult removable = run_program(
        {"import", (d / "disk/ANSI.DOC").string(), "-o", "-", "--strip-cr", "--removable", (d / "disk").string()});
    EXPECT_EQ(removable.status, 0) << removable.err;
    EXPECT_EQ(removable.out, fixed.out);
}

// A folder of files as users have them: good ones and bad ones.
void make_folder(const fs::path& dir, int copies) {
    fs::create_directories(dir / "sub");
    // Even copies go into the folder itself and odd ones into "sub". The number before each name
    // keeps the outputs apart. The folder ends up with 4 good files for each copy and always 2 bad
    // ones.
    for (int i = 0; i < copies; ++i) {
        for (const char* f : {"HISTORY.TXT", "ANSI.DOC", "PROHST.HLP", "FASTOPEN.TXT"}) {
            fs::copy_file(data_file(f), dir / (i % 2 ? "sub" : ".") / (std::to_string(i) + "-" + f));
        }
    }
    write_file(dir / "picture.bin", binary_bytes());
    write_file(dir / "sub" / "empty.txt", "");
}

// One copy gives 4 good and 2 bad files, and the missing gone.txt makes 7. The messages are
// compared whole, so they must come in this order although three workers share the files, and any
// failed file makes the exit status 1.
TEST(HostBatch, ABadFileIsReportedAndTheRestGoOn) {
    TempDir d;
    make_folder(d / "in", 1);
    const RunResult run = run_program({"import", "-r", (d / "in").string(), (d / "gone.txt").string(), "--output-dir",
                                 (d / "out").string(), "--strip-cr", "--jobs", "3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "plaintx: " + (d / "in/picture.bin").string() +
                           ": not a text file (fewer than 80 % text bytes in its first 100 bytes)\n"
                           "plaintx: " + (d / "in/sub/empty.txt").string() + ": the file is empty\n"
                           "plaintx: " + (d / "gone.txt").string() + ": file not found\n"
                           "plaintx: 4 of 7 files imported, 3 failed\n");
    for (const char* f : {"0-HISTORY.rtf", "0-ANSI.rtf", "0-PROHST.rtf", "0-FASTOPEN.rtf"}) {
        EXPECT_TRUE(fs::exists(d / "out" / f)) << f;
    }
    EXPECT_FALSE(fs::exists(d / "out" / "picture.rtf"));
}

// Imports one folder with a single process and with five workers, then compares every output and
// all messages. The order of the messages must therefore not depend on which worker finishes
// first.
TEST(HostBatch, WorkersWriteWhatOneProcessWrites) {
    TempDir d;
    make_folder(d / "in", 4);
    std::map<std::string, std::string> outputs[2];
    std::string messages[2];
    int k = 0;
    for (const char* jobs : {"1", "5"}) {
        const fs::path out = d / (std::string("out") + jobs);
        const RunResult run = run_program({"import", "-r", (d / "in").string(), "--output-dir", out.string(), "--strip-cr",
                                     "--keep-tables", "--format", "html", "--jobs", jobs});
        // Status 1 is expected here, as the folder always holds two files that cannot be imported.
        EXPECT_EQ(run.status, 1) << run.err;
        messages[k] = run.err;
        for (const auto& e : fs::recursive_directory_iterator(out)) {
            // Paths are stored relative to the output folder, since the two runs write to
            // different ones and the keys must match.
            if (e.is_regular_file()) outputs[k][fs::relative(e.path(), out).string()] = read_file(e.path());
        }
        ++k;
    }
    // 4 copies of 4 good files. Without this check two empty maps would pass as equal.
    EXPECT_EQ(outputs[0].size(), 16u);
    EXPECT_TRUE(outputs[0] == outputs[1]);
    EXPECT_EQ(messages[0], messages[1]);
}

// The file that kills its worker stands between the good ones, so files before and after it must
// both survive. With 20 on each side the loss also falls among files handed out together.
TEST(HostBatch, AWorkerThatDiesCostsOnlyItsFile) {
    // Alone among a few files, and among enough that each worker takes
    // several at a time.
    for (const int around : {1, 20}) {
        SCOPED_TRACE(around);
        TempDir d;
        std::vector<std::string> args = {"--module", PLAINTX_FAKE_MODULE, "import"};
        for (int i = 0; i < around; ++i) {
            write_file(d / ("a" + std::to_string(i) + ".txt"), "first " + std::to_string(i) + "\r");
            args.push_back((d / ("a" + std::to_string(i) + ".txt")).string());
        }
        // Its name too long for the filter: the worker dies with a link made.
        const std::string crash = (d / (std::string(130, 'c') + ".txt")).string();
        write_file(crash, "FAKE crash\r\n");
        args.push_back(crash);
        for (int i = 0; i < around; ++i) {
            write_file(d / ("c" + std::to_string(i) + ".txt"), "third " + std::to_string(i) + "\r");
            args.push_back((d / ("c" + std::to_string(i) + ".txt")).string());
        }
        for (const char* a : {"--output-dir", "", "--jobs", "2", "--format", "text"}) args.push_back(a);
        // Six arguments were just added, so the fifth from the end is the empty one after
        // --output-dir. It is filled in here and must be adjusted if that list changes.
        args[args.size() - 5] = (d / "out").string();
        fs::create_directories(d / "tmp");
        const RunResult run = run_program(args, {"TMPDIR=" + (d / "tmp").string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(fs::is_empty(d / "tmp")) << "the dead worker's links are gone with the run";
        // With 1 file on each side the summary reads "2 of 3 files imported, 1 failed", with 20 it
        // reads "40 of 41".
        const std::string n = std::to_string(2 * around);
        EXPECT_EQ(run.err, "plaintx: " + crash +
                               ": the import process ended unexpectedly (Killed)\n"
                               "plaintx: " + n + " of " + std::to_string(2 * around + 1) + " files imported, 1 failed\n");
        for (int i = 0; i < around; ++i) {
            EXPECT_EQ(read_file(d / "out" / ("a" + std::to_string(i) + ".txt")), "first " + std::to_string(i) + "\n");
            EXPECT_EQ(read_file(d / "out" / ("c" + std::to_string(i) + ".txt")), "third " + std::to_string(i) + "\n");
        }
        EXPECT_FALSE(fs::exists(d / "out" / fs::path(crash).filename()));
    }
}

// Both inputs would become out/README.txt. The first one named keeps the output, and --force does
// not help the second: it allows replacing older files, not the results of the same run.
TEST(HostImport, CollidingOutputsAreRefused) {
    TempDir d;
    fs::create_directories(d / "a");
    fs::create_directories(d / "b");
    write_file(d / "a" / "README.DOC", kText);
    write_file(d / "b" / "README.DOC", "other\r\n");
    const RunResult run = run_program({"import", (d / "a/README.DOC").string(), (d / "b/README.DOC").string(),
                                 "--output-dir", (d / "out").string(), "--force", "--format", "text"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "is already the output of " + (d / "a/README.DOC").string())) << run.err;
    EXPECT_EQ(read_file(d / "out" / "README.txt"), "one\ntwo\n\nthree\n");
}

// Checks single lines of the info output and not the whole, so further lines may be added. Of the
// version only the leading 1 is fixed.
TEST(HostInfo, ShowsTheModulesProperties) {
    const RunResult run = run_program({"info"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* line : {"Module:       PLAINTX\n", "Description:  VREN Ascii Text=plaintx,TXT\n",
                             "Heap size:    10000 bytes\n", "Interface:    version 2 (served)\n", "  1  GETFILTERINFO\n",
                             "  6  DISPDIALOG\n"}) {
        EXPECT_TRUE(contains(run.out, line)) << line << run.out;
    }
    const RunResult version = run_program({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(contains(version.out, "plaintx 1."));
    const RunResult help = run_program({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Exit status:"));
}

}  // namespace
}  // namespace ptx::host::test
