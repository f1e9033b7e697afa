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

#include "scripted_user.h"

namespace ptxtest {

std::string dialogScript(const Options& opts) {
    std::string script;
    if (opts.stripCR) script += "click 3; ";
    if (opts.stripCR && opts.tablesLists) script += "click 9; ";
    if (opts.spaces > 0) script += "click 5; type 6 " + std::to_string(opts.spaces) + "; ";
    if (opts.mono) script += "click 7; ";
    return script + "click 1";
}

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "plaintx-filter-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

FileSpec fileSpecFor(const std::string& path) {
    FileSpec spec{};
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
    const std::size_t from = at < 16 ? 0 : at - 16;
    auto around = [&](const std::string& s) { return from < s.size() ? hex(s.substr(from, 32)) : std::string(); };
    return testing::AssertionFailure() << "texts differ at byte " << at << " (lengths " << actual.size()
                                       << " and " << expected.size() << ")\n  actual   from " << from << ": "
                                       << around(actual) << "\n  expected from " << from << ": "
                                       << around(expected);
}

namespace {

constexpr std::size_t kGuard = 32;

uint8_t patternA(std::size_t i) { return static_cast<uint8_t>(0xA5 ^ (i * 7)); }
uint8_t patternB(std::size_t i) { return static_cast<uint8_t>(~patternA(i)); }

void fill(std::vector<uint8_t>& buf, uint8_t (*pattern)(std::size_t)) {
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = pattern(i);
}

bool guardIntact(const std::vector<uint8_t>& buf, std::size_t from, uint8_t (*pattern)(std::size_t)) {
    for (std::size_t i = from; i < buf.size(); ++i) {
        if (buf[i] != pattern(i)) return false;
    }
    return true;
}

// Opens one import with its own scripted user; returns the status.
uint16_t openWith(const std::string& path, const std::string& script, uint16_t* handle) {
    const FileSpec spec = fileSpecFor(path);
    if (script.empty()) {
        ptxplat_set_user(nullptr);
        return OPENTEXTIMPORT(&spec, handle, nullptr, 0);
    }
    std::string error;
    auto actions = ptx::ScriptedUser::parse(script, &error);
    if (!actions) {
        ADD_FAILURE() << "bad dialog script '" << script << "': " << error;
        return 0xFFFF;
    }
    ptx::ScriptedUser user(std::move(*actions));
    const PtxUser view = user.user();
    ptxplat_set_user(&view);
    const uint16_t status = OPENTEXTIMPORT(&spec, handle, nullptr, 0);
    ptxplat_set_user(nullptr);
    return status;
}

}  // namespace

ImportResult runImportScripted(const std::string& path, const std::string& script, uint16_t bufSize) {
    ImportResult result;
    PtxHeapInfo heapBefore{};
    ptxplat_heap_info(&heapBefore);
    const uint16_t handlesBefore = ptxplat_open_handles();

    uint16_t hA = 0, hB = 0;
    result.openStatus = openWith(path, script, &hA);
    if (result.openStatus != 0) return result;
    const uint16_t statusB = openWith(path, script, &hB);
    if (statusB != 0) {
        ADD_FAILURE() << "second open of the same file failed with " << statusB;
        CLOSETEXTIMPORT(hA);
        return result;
    }

    std::vector<uint8_t> a(std::size_t{bufSize} + kGuard), b(a.size());
    // Every IT_STRING holds at least one byte, and a file byte yields at most
    // one byte of text, so an import that is still going after this many
    // calls would never end.
    const std::size_t fileSize = std::filesystem::file_size(path);
    const std::size_t maxCalls = fileSize + 8;
    bool ended = false;
    for (std::size_t call = 0; call < maxCalls && !ended; ++call) {
        fill(a, patternA);
        fill(b, patternB);
        const uint16_t codeA = GETTEXTIMPORTTOKEN(hA, a.data(), bufSize);
        const uint16_t codeB = GETTEXTIMPORTTOKEN(hB, b.data(), bufSize);
        if (codeA != codeB) {
            ADD_FAILURE() << "the same import answered " << codeA << " and " << codeB;
            break;
        }
        if (!guardIntact(a, bufSize, patternA) || !guardIntact(b, bufSize, patternB)) {
            ADD_FAILURE() << "call " << call << " (token " << codeA << ") wrote past bufSize " << bufSize;
            break;
        }
        std::size_t written = 0;  // the equal prefix
        while (written < bufSize && a[written] == b[written]) ++written;
        Token token{codeA, {}};
        if (codeA == IT_STRING) {
            // The zero after the text ends the equal prefix; when the tag rule
            // closed the token, one more zero stands in the last byte.
            const bool tagZero = written < bufSize - 1u && a[bufSize - 1] == b[bufSize - 1];
            for (std::size_t i = written; i + 1 < bufSize; ++i) {
                if (a[i] == b[i]) {
                    ADD_FAILURE() << "IT_STRING wrote a stray byte at " << i;
                    break;
                }
            }
            if (written == 0 || a[written - 1] != 0 || (tagZero && a[bufSize - 1] != 0)) {
                ADD_FAILURE() << "IT_STRING without its terminating zero (bufSize " << bufSize << ")";
                break;
            }
            token.payload.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(written - 1));
            if (token.payload.empty()) ADD_FAILURE() << "empty IT_STRING at call " << call;
        } else {
            const std::size_t size = plaintx_payload_size(codeA);
            if (written != size) {
                ADD_FAILURE() << "token " << codeA << " wrote " << written << " bytes, not " << size;
            }
            token.payload.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(size));
            ended = codeA == IT_END_OF_FILE || codeA == IT_ERROR;
        }
        result.tokens.push_back(std::move(token));
    }
    // A tag rule that closed the token with the '<' in the last text byte left
    // no gap: its zero and the terminator stand side by side, as a file zero
    // byte would before a full buffer's terminator. The next token beginning
    // with the '<' tells them apart (the generated files never hold a zero
    // byte right before a '<').
    for (std::size_t i = 0; i + 1 < result.tokens.size(); ++i) {
        Token& t = result.tokens[i];
        const Token& next = result.tokens[i + 1];
        if (t.code == IT_STRING && t.payload.size() == bufSize - 1u && t.payload.back() == 0 &&
            next.code == IT_STRING && next.payload.front() == '<') {
            t.payload.pop_back();
        }
    }
    if (!ended) {
        ADD_FAILURE() << "the import did not end within " << maxCalls << " calls";
    } else if (result.tokens.back().code == IT_END_OF_FILE) {
        // The end stays the end, and the buffer is left alone.
        fill(a, patternA);
        EXPECT_EQ(GETTEXTIMPORTTOKEN(hA, a.data(), bufSize), IT_END_OF_FILE);
        EXPECT_TRUE(guardIntact(a, 0, patternA)) << "IT_END_OF_FILE touched the buffer";
    }
    EXPECT_EQ(CLOSETEXTIMPORT(hA), 0);
    EXPECT_EQ(CLOSETEXTIMPORT(hB), 0);

    PtxHeapInfo heapAfter{};
    ptxplat_heap_info(&heapAfter);
    EXPECT_EQ(heapAfter.usedBlocks, heapBefore.usedBlocks) << "the import left heap blocks behind";
    EXPECT_EQ(heapAfter.freeBytes, heapBefore.freeBytes);
    EXPECT_EQ(ptxplat_open_handles(), handlesBefore) << "the import left a file open";
    return result;
}

ImportResult runImport(const std::string& path, const Options& opts, uint16_t bufSize) {
    return runImportScripted(path, dialogScript(opts), bufSize);
}

}  // namespace ptxtest
