/*
 * Runs a whole text import for the filter's tests and turns what the shared runner returns into
 * this namespace's own tokens. Both public entry points build runner options and meet in one
 * internal function, which reports broken contracts as test failures and then copies and adjusts
 * the tokens. The result's accessors read that token list afterwards, and the byte helpers make
 * mismatches readable. The dialog script comes from the same option conversion as the import
 * itself, so the two cannot drift apart.
 */
#include "import_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "support/import_run.h"

namespace ptxtest {

namespace {

// The single spaces number becomes two settings: 0 gives spacesWithTab false with nbrSpaces 0,
// while 4 gives true with nbrSpaces 4.
ptx::test::ImportOptions importOptions(const Options& opts) {
    ptx::test::ImportOptions o;
    o.stripCR = opts.stripCR;
    o.tablesLists = opts.tablesLists;
    o.spacesWithTab = opts.spaces > 0;
    o.nbrSpaces = static_cast<uint16_t>(opts.spaces);
    o.monoSpace = opts.mono;
    return o;
}

}  // namespace

std::string dialogScript(const Options& opts) { return importOptions(opts).script(); }

FileSpec fileSpecFor(const std::string& path) {
    FileSpec spec{};
    // The copy stops one byte short of the array, so the zero from the value-initialized spec
    // always ends the name; a longer path is cut.
    std::strncpy(spec.fullName, path.c_str(), sizeof spec.fullName - 1);
    return spec;
}

std::string ImportResult::text() const {
    std::string all;
    for (const auto& t : tokens) {
        if (t.code == IT_STRING) all += t.payload;
    }
    return all;
}

std::vector<std::string> ImportResult::strings() const {
    std::vector<std::string> out;
    for (const auto& t : tokens) {
        if (t.code == IT_STRING) out.push_back(t.payload);
    }
    return out;
}

std::vector<uint16_t> ImportResult::codes() const {
    std::vector<uint16_t> out;
    for (const auto& t : tokens) out.push_back(t.code);
    return out;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char b[4];
    // Reading as unsigned char keeps bytes from 0x80 up at two digits; a negative char would widen
    // to ffffff80 and be cut by the small buffer.
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    // The excerpt starts up to 16 bytes before the difference: at 40 it covers bytes 24 to 55, at
    // 10 it starts from 0. If one text is a prefix of the other, the difference is at the shorter
    // length.
    const std::size_t from = at < 16 ? 0 : at - 16;
    auto around = [&](const std::string& s) { return from < s.size() ? hex(s.substr(from, 32)) : std::string(); };
    return testing::AssertionFailure() << "texts differ at byte " << at << " (lengths " << actual.size()
                                       << " and " << expected.size() << ")\n  actual   from " << from << ": "
                                       << around(actual) << "\n  expected from " << from << ": "
                                       << around(expected);
}

namespace {

ImportResult run(const std::string& path, const ptx::test::ImportOptions& options, uint16_t bufSize) {
    ptx::test::RunConfig config;
    config.path = path;
    config.options = options;
    config.bufSize = bufSize;
    const ptx::test::ImportResult r = ptx::test::run_import(config);
    // ADD_FAILURE doesn't return, so the caller still gets the tokens collected so far.
    for (const std::string& problem : r.problems) ADD_FAILURE() << problem << " (bufSize " << bufSize << ")";
    if (!r.terminated) ADD_FAILURE() << "the import did not end";
    if (r.leak.any()) ADD_FAILURE() << "the import did not give back " << r.leak.describe();

    ImportResult result;
    result.openStatus = r.openStatus;
    for (const ptx::test::Token& t : r.tokens) result.tokens.push_back({t.code, t.bytes});
    // A tag rule that closed the token with the '<' in the last text byte left
    // no gap: its zero and the terminator stand side by side, as a file zero
    // byte would before a full buffer's terminator. The next token beginning
    // with the '<' tells them apart (the generated files never hold a zero
    // byte right before a '<').
    for (std::size_t i = 0; i + 1 < result.tokens.size(); ++i) {
        Token& t = result.tokens[i];
        const Token& next = result.tokens[i + 1];
        // With bufSize 82, only a string of 81 bytes ending in zero qualifies; it is trimmed to
        // 80.
        if (t.code == IT_STRING && t.payload.size() == bufSize - 1u && t.payload.back() == 0 &&
            next.code == IT_STRING && next.payload.front() == '<') {
            t.payload.pop_back();
        }
    }
    return result;
}

}  // namespace

ImportResult runImport(const std::string& path, const Options& opts, uint16_t bufSize) {
    return run(path, importOptions(opts), bufSize);
}

ImportResult runImportWithoutDialog(const std::string& path, uint16_t bufSize) {
    ptx::test::ImportOptions options;
    options.userInstalled = false;
    return run(path, options, bufSize);
}

}  // namespace ptxtest
