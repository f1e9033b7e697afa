// The resource compiler on small scripts: what it makes of them, and the
// line it names when a script is wrong.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Result {
    int status;
    std::string output;  // the generated source, or the error message
};

Result compile(const std::string& script) {
    char dir[] = "/tmp/dialog_rc_XXXXXX";
    if (mkdtemp(dir) == nullptr) return {-1, "mkdtemp"};
    const std::string in = std::string(dir) + "/t.rc", out = std::string(dir) + "/t.cpp",
                      err = std::string(dir) + "/err";
    std::ofstream(in) << script;
    const std::string cmd = std::string(PTX_GEN_RESOURCES) + " " + in + " " + out + " kRes res.h 2>" + err;
    const int rc = std::system(cmd.c_str());
    std::ifstream result(rc == 0 ? out : err);
    std::stringstream text;
    text << result.rdbuf();
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    rmdir(dir);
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
        Row{"/* never closed", 1, ":1: unterminated comment"}));

TEST(ResourceCompiler, RefusesAWrongCommandLine) {
    EXPECT_NE(std::system((std::string(PTX_GEN_RESOURCES) + " only-one-arg 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((std::string(PTX_GEN_RESOURCES) + " /nonexistent.rc /tmp/x.cpp k h 2>/dev/null").c_str()),
              0);
}

}  // namespace
