// Runs whole imports through the exported entry points, the way a host does,
// and checks on every call what no host should ever see: a byte written past
// the buffer, an empty string token, an import that does not end, a heap or
// a handle that is not given back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plaintx.h"

namespace ptxtest {

// The dialog's choices; spaces 0 leaves "Replace ... spaces" unchecked.
struct Options {
    bool stripCR = false;
    bool tablesLists = false;  // only together with stripCR
    bool mono = false;
    int spaces = 0;
};

// The clicks and entries that make the dialog choose opts, then OK.
std::string dialogScript(const Options& opts);

// A directory of its own under the system's temporary directory, removed
// with everything in it at the end of its life.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Writes bytes to a new file and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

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

// Opens path with the dialog answered by `script` (empty: no user installed,
// so no dialog), and runs the import to its end with buffers of bufSize.
// Each call is made on two imports of the same file side by side, into
// buffers filled with complementary patterns: a byte that comes out equal in
// both was written, so the exact extent of every payload is known, file zero
// bytes included. Failures are reported through GoogleTest.
ImportResult runImportScripted(const std::string& path, const std::string& script, uint16_t bufSize);
ImportResult runImport(const std::string& path, const Options& opts, uint16_t bufSize);

std::string hex(const std::string& bytes);

// Success when the texts are equal; otherwise says where they first differ,
// with the bytes around that place in hexadecimal, instead of both texts.
testing::AssertionResult sameText(const std::string& actual, const std::string& expected);

}  // namespace ptxtest
