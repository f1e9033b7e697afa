// Whole imports through the exported entry points, the way a host does, for
// the filter's tests: the shared runner of tests/support, in the filter
// tests' terms, with every broken contract reported as a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plaintx.h"
#include "support/temp_dir.h"

namespace ptxtest {

// The dialog's choices; spaces 0 leaves "Replace ... spaces" unchecked.
struct Options {
    bool stripCR = false;
    bool tablesLists = false;  // only together with stripCR
    bool mono = false;
    int spaces = 0;
};

// One of each kind of option setting, for tests that hold every kind to a
// property: none, each option alone, the thresholds at both ends, and the
// options together.
inline const std::vector<Options> kOptionSets = {
    {},
    {.stripCR = true},
    {.stripCR = true, .tablesLists = true},
    {.spaces = 3},
    {.spaces = 79},
    {.stripCR = true, .spaces = 4},
    {.stripCR = true, .tablesLists = true, .spaces = 3},
    {.stripCR = true, .tablesLists = true, .mono = true, .spaces = 5},
    {.mono = true},
};

// The clicks and entries that make the dialog choose opts, then OK.
std::string dialogScript(const Options& opts);

// The same choices as the plaintx command line gives them (" --strip-cr ...").
inline std::string commandFlags(const Options& o) {
    std::string f;
    if (o.stripCR) f += " --strip-cr";
    if (o.tablesLists) f += " --keep-tables";
    if (o.spaces != 0) f += " --spaces " + std::to_string(o.spaces);
    if (o.mono) f += " --mono";
    return f;
}

using TempDir = ptx::test::TempDir;

FileSpec fileSpecFor(const std::string& path);

struct Token {
    uint16_t code = 0;
    std::string payload;  // IT_STRING: its text; others: their fixed payload
};

struct ImportResult {
    uint16_t openStatus = 0;
    std::vector<Token> tokens;
    std::string text() const;                  // every IT_STRING, in order
    std::vector<std::string> strings() const;  // each IT_STRING
    std::vector<uint16_t> codes() const;
};

// Runs the import of path to its end with buffers of bufSize, the dialog
// answered with opts (runImportWithoutDialog: no user is installed, so the
// dialog cannot be shown),
// through the shared import runner, which makes every call twice into
// buffers of different patterns and so knows the exact extent of every
// payload, zero bytes of the file included. Broken contracts, an import that
// does not end and anything not given back are reported through GoogleTest.
ImportResult runImport(const std::string& path, const Options& opts, uint16_t bufSize);
ImportResult runImportWithoutDialog(const std::string& path, uint16_t bufSize);

std::string hex(const std::string& bytes);

// Success when the texts are equal; otherwise says where they first differ,
// with the bytes around that place in hexadecimal, instead of both texts.
testing::AssertionResult sameText(const std::string& actual, const std::string& expected);

}  // namespace ptxtest
