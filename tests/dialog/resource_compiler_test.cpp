// The resource compiler on small scripts: what it makes of them, and the
// line it names when a script is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

// Runs the resource compiler as a separate process on scripts given as strings and searches what
// it writes. compile puts a script in a temporary file, runs the command and returns the generated
// text or the error text in a Result. One table feeds good and bad scripts through the same test,
// so the status shows which of the two texts was searched. The last two tests cover the header of
// names and refused command lines.
struct Result {
    int status;
    std::string output;  // the generated source, or the error message
};

// ids: the header of the script's names (--ids) instead of the source.
Result compile(const std::string& script, bool ids = false) {
    const ptx::test::TempDir dir;
    const std::string in = dir.write("t.rc", script), out = dir.file("t.cpp"), err = dir.file("err");
    // With --ids the command ends after the output path; otherwise kRes, the name the generated
    // table gets, and res.h follow.
    const std::string cmd = std::string(PTX_GEN_RESOURCES) + (ids ? " --ids " : " ") + in + " " + out +
                            (ids ? "" : " kRes res.h") + " 2>" + err;
    const int rc = std::system(cmd.c_str());
    // An empty file adds nothing to the stream, so output is then an empty string.
    std::ifstream result(rc == 0 ? out : err);
    std::stringstream text;
    text << result.rdbuf();
    // std::system returns an encoded status, on Linux 256 for an exit code of 1, so every failure
    // is folded to 1 for the rows to compare.
    return {rc == 0 ? 0 : 1, text.str()};
}

struct Row {
    const char* script;
    int status;
    const char* expected;  // a piece of the output
};

class ResourceCompiler : public ::testing::TestWithParam<Row> {};

TEST_P(ResourceCompiler, CompilesOrNamesTheLine) {
    const Row& row = GetParam();
    const Result r = compile(row.script);
    EXPECT_EQ(r.status, row.status) << r.output;
    // A row pins only its own piece, not the text around it; an empty expected would match
    // anything.
    EXPECT_NE(r.output.find(row.expected), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, ResourceCompiler,
    ::testing::Values(
        // Styles are taken exactly as written, names and numbers alike.
        Row{"7 DIALOG 1, 2, 3, 4\nSTYLE WS_POPUP | 0x10\nCAPTION \"Hi\"\nBEGIN\n"
            "CONTROL \"a\", -1, \"Static\", ws_child | SS_BLACKRECT, 5, 6, 7, 8\nEND\n",
            0, "{7, 1, 2, 3, 4, 0x80000010u, \"Hi\", 1, kDialog7Items}"},
        Row{"1 DIALOG 0,0,1,1 { CONTROL \"x\", 6, \"edit\", 0, 1, 2, 3, 4 }", 0,
            "{6, 3, \"x\", 1, 2, 3, 4, 0x00000000u}"},
        // Escapes come out as the same bytes.
        Row{"STRINGTABLE BEGIN 1, \"a\\r\\n\\tb \"\"q\"\" \\\\ \\x41\\101\" END", 0,
            "{1, \"a\\015\\012\\011b \\\"q\\\" \\\\ AA\"}"},
        Row{"STRINGTABLE\nBEGIN\n  2 \"no comma\" // comment\n  /* more */ 3, \"x\"\nEND", 0,
            "{2, \"no comma\"},\n    {3, \"x\"}"},
        Row{"", 0, "kRes = {\n    nullptr, 0,\n    nullptr, 0,"},
        // Ids by name: the script's own, and the dialog manager's OK and Cancel.
        Row{"#define IDC_A 6\n#define IDD_B 0x2\nIDD_B DIALOG 0,0,1,1 { CONTROL \"x\", IDC_A, \"edit\", 0, 1, 2, 3, 4 }",
            0, "{2, 0, 0, 1, 1, 0x00000000u, \"\", 1, kDialog2Items}"},
        Row{"#define IDC_A 6\n1 DIALOG 0,0,1,1 { CONTROL \"x\", IDC_A, \"edit\", 0, 1, 2, 3, 4 }", 0,
            "{6, 3, \"x\", 1, 2, 3, 4, 0x00000000u}"},
        Row{"1 DIALOG 0,0,1,1 { CONTROL \"OK\", IDOK, \"button\", 0, 1, 2, 3, 4 }", 0, "{1, 2, \"OK\""},
        Row{"#define IDS_X 4\nSTRINGTABLE { IDS_X, \"s\" }", 0, "{4, \"s\"}"},
        // Mistakes, each with its line.
        Row{"1 DIALOG 0,0,1,1\nSTYLE WS_POPUP | WS_FANCY\nBEGIN\nEND", 1, ":2: unknown style 'WS_FANCY'"},
        Row{"1 DIALOG 0,0,1,1\nBEGIN\nCONTROL \"a\", 1, \"listbox\", 0, 1, 2, 3, 4\nEND", 1,
            ":3: unknown control class 'LISTBOX'"},
        Row{"1 DIALOG 0,0,1,1 BEGIN END\n1 DIALOG 0,0,1,1 BEGIN END", 1, ":2: dialog 1 defined twice"},
        Row{"STRINGTABLE BEGIN\n1, \"a\"\n1, \"b\"\nEND", 1, ":3: string 1 defined twice"},
        Row{"STRINGTABLE BEGIN\n1, \"open\nEND", 1, ":2: unterminated string"},
        Row{"1 DIALOG 0,0,1,1 BEGIN\nCONTROL \"a\", 40000, \"button\", 0, 1, 2, 3, 4 END", 1,
            ":2: control id out of range"},
        Row{"1 DIALOG 0, 0, 1\nBEGIN END", 1, ":2: expected ','"},
        Row{"1 DIALOG 0,0,1,1 BEGIN\nCONTROL \"a\", 1, \"button\", 0, 1, 2, 3, 4", 1, "expected CONTROL or END"},
        Row{"/* never closed", 1, ":1: unterminated comment"},
        Row{"#define A 1\n#define A 2", 1, ":2: 'A' defined twice"},
        Row{"#define IDOK 3", 1, ":1: 'IDOK' defined twice"},
        Row{"#include \"ids.h\"", 1, ":1: unknown directive '#include'"},
        Row{"#define B\n1 DIALOG 0,0,1,1 BEGIN END", 1, ":1: expected the number of 'B'"},
        Row{"#define C 70000", 1, "'C' is no 16-bit id"},
        Row{"1 DIALOG 0,0,1,1 BEGIN\nCONTROL \"a\", IDC_NOWHERE, \"button\", 0, 1, 2, 3, 4 END", 1,
            ":2: expected control id"}));

TEST(ResourceCompiler, WritesTheScriptsNamesAsAHeader) {
    const Result r = compile("#define IDD_OPTIONS 1\n#define IDC_FIELD 6\n#define IDS_LATER IDC_FIELD\n"
                             "IDD_OPTIONS DIALOG 0,0,1,1 BEGIN END\n",
                             true);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("#pragma once"), std::string::npos);
    // The three lines are matched as one string, which fixes their order. IDS_LATER is defined
    // through IDC_FIELD and must come out as its value, 6.
    EXPECT_NE(r.output.find("inline constexpr int16_t IDD_OPTIONS = 1;\n"
                            "inline constexpr int16_t IDC_FIELD = 6;\n"
                            "inline constexpr int16_t IDS_LATER = 6;\n"),
              std::string::npos)
        << r.output;
}

// Calls std::system directly, since compile supplies a full command line and a script that exists.
// The second command has enough arguments but names a script that should not be there.
TEST(ResourceCompiler, RefusesAWrongCommandLine) {
    EXPECT_NE(std::system((std::string(PTX_GEN_RESOURCES) + " only-one-arg 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((std::string(PTX_GEN_RESOURCES) + " /nonexistent.rc /tmp/x.cpp k h 2>/dev/null").c_str()),
              0);
}

}  // namespace
