// The reflow between the filter's tokens and a writer: the text a document
// gets, however the filter cut it into strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "plaintx.h"
#include "reflow/reflow_writer.h"
#include "writers/output_buffer.h"
#include "writers/text_writer.h"

namespace ptx::host::reflow {
namespace {

std::string bytes(std::string_view s) { return std::string(s); }

// The text document of an import whose text comes in strings of the sizes
// given, reflowed or as the filter gave it.
std::string reflowed(const std::string& text, std::size_t piece, bool reflow = true) {
    std::string doc;
    {
        OutputBuffer out(&doc);
        TextWriter text_writer(out);
        ReflowWriter reflower(text_writer);
        TokenWriter& w = reflow ? static_cast<TokenWriter&>(reflower) : text_writer;
        const uint8_t ruler[82] = {};
        w.token({IT_TAB_RULER, ruler, {}});
        for (std::size_t i = 0; i < text.size(); i += piece) {
            const std::size_t n = std::min(piece, text.size() - i);
            w.token({IT_STRING, {reinterpret_cast<const uint8_t*>(text.data()) + i, n}, {}});
        }
        w.token({IT_END_OF_FILE, {}, {}});
        w.finish();
        out.flush();
    }
    return doc;
}

const std::string kFile =
    "INTRODUCTION\r"
    "The program reads the whole file into memory before it starts, so a large   \r"
    "file needs a machine with enough memory; the disk is not read again while\r"
    "it works, and nothing is written until the last block has been checked.\r"
    "\r"
    "  1. The first item is long enough to wrap around the right margin of the\r"
    "     screen.\r"
    "  2. Caf\xE9 item\r"
    "A word split at a hyphen in the middle of a line of prose, like the com-\r"
    "pound here, loses no letter.\r\x1a";

TEST(ReflowWriter, JoinsParagraphLinesAndKeepsTheRest) {
    EXPECT_EQ(reflowed(kFile, 4096),
              "INTRODUCTION\n"
              "The program reads the whole file into memory before it starts, so a large file needs a "
              "machine with enough memory; the disk is not read again while it works, and nothing is "
              "written until the last block has been checked.\n"
              "\n"
              "  1. The first item is long enough to wrap around the right margin of the screen.\n"
              "  2. Caf\u00E9 item\n"
              "A word split at a hyphen in the middle of a line of prose, like the com-pound here, loses no "
              "letter.\n");
}

TEST(ReflowWriter, TheDocumentDoesNotDependOnHowTheTextWasCut) {
    const std::string whole = reflowed(kFile, 4096);
    for (const std::size_t piece : {1u, 2u, 3u, 7u, 64u}) EXPECT_EQ(reflowed(kFile, piece), whole) << piece;
}

// The text in strings of random sizes, each carrying the file's bytes
// beside it in full, in part (a beginning) or not at all.
std::string reflowed_with_originals(const std::string& text, std::mt19937& rng) {
    std::string doc;
    {
        OutputBuffer out(&doc);
        TextWriter text_writer(out);
        ReflowWriter reflower(text_writer);
        const uint8_t ruler[82] = {};
        reflower.token({IT_TAB_RULER, ruler, {}});
        const auto* t = reinterpret_cast<const uint8_t*>(text.data());
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 200, text.size() - i);
            const std::size_t known = rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? rng() % (n + 1) : n;
            reflower.token({IT_STRING, {t + i, n}, {t + i, known}});
            i += n;
        }
        reflower.token({IT_END_OF_FILE, {}, {}});
        reflower.finish();
        out.flush();
    }
    return doc;
}

// ASCII reads the same from the file's bytes as from the filter's text, so
// which strings carry the file's bytes, and how many, changes nothing, nor
// where a line turns from printable ASCII to tabs and control characters.
TEST(ReflowWriter, TheDocumentDoesNotDependOnWhichStringsCarryTheFilesBytes) {
    std::mt19937 rng(11);
    const char* pieces[] = {"word", "Word", "1.", "-", "----", "f(a,", "b);", ":", "  ", "\t", "\x07", "\x0c",
                            "|", "x-", ".", "NAME.EXT"};
    for (int round = 0; round < 200; ++round) {
        std::string file;
        const int lines = static_cast<int>(rng() % 80);
        for (int l = 0; l < lines; ++l) {
            file.append(rng() % 8, ' ');
            for (int k = static_cast<int>(rng() % 14); k > 0; --k) file += std::string(pieces[rng() % std::size(pieces)]) + " ";
            file += '\r';
        }
        ASSERT_EQ(reflowed_with_originals(file, rng), reflowed(file, 4096)) << "round " << round;
    }
}

TEST(ReflowWriter, ALineLongerThanTheWindowHoldsComesThroughWhole) {
    std::mt19937 rng(7);
    std::string line;
    while (line.size() < 3 * ReflowEngine::kMaxLineBytes + 5) line += "word" + std::to_string(rng() % 1000) + "  ";
    EXPECT_EQ(reflowed("before\r\r" + line + "\r\rafter\r", 999), "before\n\n" + line + "\n\nafter\n");
}

TEST(ReflowWriter, AFileWithoutAFinalLineEndGetsNoneAdded) {
    EXPECT_EQ(reflowed("one\rtwo", 4096), "one\ntwo\n");  // the text format ends its last line itself
    EXPECT_EQ(bytes(reflowed("", 4096)), "");
}

std::string without_spacing(const std::string& s) {
    std::string r;
    for (const char c : s) {
        if (c != ' ' && c != '\t' && c != '\n') r.push_back(c);
    }
    return r;
}

// Random files of words, signs, box bytes, tabs, blank and long lines: the
// reflow only ever changes the spacing, never a character, and keeps every
// line end the filter's text ended a paragraph with... or fewer.
TEST(ReflowWriter, ChangesOnlyTheSpacingOfAnyText) {
    std::mt19937 rng(2024);
    const char* pieces[] = {"word", "Word", "the", "-", "--------", "1.", "a)", "*", "\xC4\xC4\xC4", "\xB3", "(x)",
                            "f(a,", "b);", "{", "}", ":", "=", "\x07", "\x1b[1m", "\x0c", ".", "x-", "\xE9t\xE9"};
    for (int round = 0; round < 300; ++round) {
        std::string file;
        const int lines = static_cast<int>(rng() % 60);
        for (int l = 0; l < lines; ++l) {
            const int indent = static_cast<int>(rng() % 12);
            file.append(indent, rng() % 5 == 0 ? '\t' : ' ');
            const int words = rng() % 9 == 0 ? 3000 : static_cast<int>(rng() % 16);
            for (int k = 0; k < words; ++k) {
                file += pieces[rng() % std::size(pieces)];
                file.append(1 + rng() % 3 * (rng() % 2), ' ');
                if (rng() % 40 == 0) file.push_back('\0');  // an old editor's padding
            }
            file += '\r';
        }
        if (rng() % 2) file += "\x1a";
        const std::size_t piece = 1 + rng() % 5000;
        const std::string plain = reflowed(file, piece, false);
        const std::string flowed = reflowed(file, piece);
        ASSERT_EQ(without_spacing(flowed), without_spacing(plain)) << "round " << round;
        EXPECT_LE(std::count(flowed.begin(), flowed.end(), '\n'), std::count(plain.begin(), plain.end(), '\n'));
    }
}

// Every call a writer gets, in order: the strings as cut, the other tokens
// and the changes of layout.
class Transcript final : public TokenWriter {
public:
    void token(const Token& t) override {
        calls += "T" + std::to_string(t.code) + ":";
        calls.append(reinterpret_cast<const char*>(t.payload.data()), t.payload.size());
        calls += "|" + std::to_string(t.original.size()) + ":";
        calls.append(reinterpret_cast<const char*>(t.original.data()), t.original.size());
        calls += "\n";
    }
    void paragraph_layout(ParagraphLayout l) override { calls += l == ParagraphLayout::Fixed ? "Lfixed\n" : "Lflow\n"; }
    void finish() override { calls += "F\n"; }
    std::string calls;
};

// A file of many batches, in strings of random sizes that carry the file's
// bytes in full, in part or not at all, with other tokens between them.
struct Cut {
    std::size_t size, known;
    bool token;  // a face token before the string
};

// file: the file's bytes behind the text, byte for byte (the text itself
// where empty); marked: each string comes with its marks, as the import's
// pairing finds them (string_marks.h), else the reflow finds them itself.
std::string transcript(const std::string& text, const std::vector<Cut>& cuts, unsigned measurers,
                       const std::string& file = {}, bool marked = false) {
    Transcript t;
    {
        ReflowWriter reflower(t, {}, measurers);
        const auto* p = reinterpret_cast<const uint8_t*>(text.data());
        const auto* f = reinterpret_cast<const uint8_t*>(file.empty() ? text.data() : file.data());
        const uint8_t face[2] = {};
        StringMarks marks;
        std::size_t i = 0;
        for (const Cut& c : cuts) {
            if (c.token) reflower.token({IT_FACE, face, {}});
            Token string{IT_STRING, {p + i, c.size}, {f + i, c.known}};
            if (marked) {
                mark_string(string.payload, string.original, marks);
                string.marks = &marks;
            }
            reflower.token(string);
            i += c.size;
        }
        reflower.token({IT_END_OF_FILE, {}, {}});
        reflower.finish();
    }
    return t.calls;
}

// Lines are measured on other threads and decided on another, a batch at a
// time; the writer gets the same calls as when one thread does it all, with
// each other token where it stood among the lines.
TEST(ReflowWriter, ThreadsWriteWhatOneThreadWrites) {
    std::mt19937 rng(5);
    const char* pieces[] = {"word", "Word", "the", "1.", "-", "--------", "f(a,", "b);", ":", "  ", "\t", "\x07",
                            "\x0c", "|", "x-", ".", "NAME.EXT", "\xC4\xC4\xC4", "\xB3", "caf\xE9", "{", "="};
    for (int round = 0; round < 6; ++round) {
        std::string file;
        // Some files of long lines, whose batches end at their size; in one,
        // lines longer than the engine holds, few to a batch.
        const int longWords = round == 3 ? 4000 : round % 3 == 0 ? 400 : 0;
        const int lines = round == 3 ? 700 : 2000 + static_cast<int>(rng() % 9000);
        for (int l = 0; l < lines; ++l) {
            file.append(rng() % 8, ' ');
            const int words = longWords != 0 && l % 3 == 0 ? longWords : static_cast<int>(rng() % 14);
            for (int k = 0; k < words; ++k) file += std::string(pieces[rng() % std::size(pieces)]) + " ";
            if (rng() % 9 == 0) file += "\r";  // a blank line
            file += '\r';
        }
        if (round % 2) file += "last line without its end";
        std::vector<Cut> cuts;
        for (std::size_t i = 0; i < file.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 3000, file.size() - i);
            const std::size_t known = rng() % 4 == 0 ? 0 : rng() % 4 == 0 ? rng() % (n + 1) : n;
            cuts.push_back({n, known, rng() % 25 == 0});
            i += n;
        }
        const std::string one = transcript(file, cuts, 0);
        for (const unsigned measurers : {1u, 3u, 5u}) {
            ASSERT_EQ(transcript(file, cuts, measurers), one) << "round " << round << ", " << measurers;
        }
    }
}

// A writer that fails (its output gone) at its n-th string.
class FailingWriter final : public TokenWriter {
public:
    explicit FailingWriter(int n) : left_(n) {}
    void token(const Token& t) override {
        if (t.code == IT_STRING && left_-- == 0) throw std::runtime_error("the output failed");
    }
    void finish() override {}

private:
    int left_;
};

// What the writer throws reaches the import, whichever thread writes.
TEST(ReflowWriter, WhatTheWriterThrowsReachesTheCaller) {
    std::string file;
    for (int l = 0; l < 30000; ++l) file += l % 7 == 0 ? "\r" : "a line of prose that the reflow joins to the next\r";
    const auto* p = reinterpret_cast<const uint8_t*>(file.data());
    for (const unsigned measurers : {0u, 1u, 3u}) {
        for (const int failAt : {0, 3, 40}) {
            FailingWriter failing(failAt);
            EXPECT_THROW(
                {
                    ReflowWriter reflower(failing, {}, measurers);
                    for (std::size_t i = 0; i < file.size(); i += 4000) {
                        const std::size_t n = std::min<std::size_t>(4000, file.size() - i);
                        reflower.token({IT_STRING, {p + i, n}, {p + i, n}});
                    }
                    reflower.token({IT_END_OF_FILE, {}, {}});
                    reflower.finish();
                },
                std::runtime_error)
                << measurers << " measurers, failing at string " << failAt;
        }
    }
}

// Where the file's bytes differ from the text (a letter of another code
// page, a box the filter shows as a sign), the writer gets them beside the
// text as the file has them, up to where they end: the same however the
// filter cut the text into strings, and on threads as on one.
TEST(ReflowWriter, TheFilesBytesBehindTheTextDoNotDependOnHowItWasCut) {
    std::mt19937 rng(17);
    const char* pieces[] = {"word", "Word", "the", "1.", "-", "--------", "caf\xE9", "\xC4\xC4\xC4", "|", "  ",
                            "\t", "x-", "NAME.EXT", "{", "="};
    for (int round = 0; round < 24; ++round) {
        std::string text;
        // Lines of ordinary length, blank lines, and in some files lines too
        // long for the engine, cut in pieces.
        const int lines = 200 + static_cast<int>(rng() % 4000);
        for (int l = 0; l < lines; ++l) {
            text.append(rng() % 6, ' ');
            const int words = round % 4 == 3 && l % 97 == 5 ? 4000 : static_cast<int>(rng() % 14);
            for (int k = 0; k < words; ++k) text += std::string(pieces[rng() % std::size(pieces)]) + " ";
            if (rng() % 7 == 0) text += "\r";
            text += '\r';
        }
        if (round % 2) text += "no line end";
        // The file's bytes: in some lines, some differ from the text.
        std::string file = text;
        const unsigned odds = round % 3 == 0 ? 3 : 40;
        for (std::size_t i = 0; i < file.size(); ++i) {
            if (file[i] != '\r' && rng() % odds == 0) file[i] = static_cast<char>(file[i] ^ 0x80);
        }
        // Known to the end, or up to a byte that did not pair.
        const std::size_t known = round % 4 == 1 ? rng() % text.size() : text.size();
        const std::string whole = transcript(text, {{text.size(), known, false}}, 0, file);
        std::vector<Cut> cuts;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % (round % 2 ? 300 : 40000), text.size() - i);
            cuts.push_back({n, std::min(n, known - std::min(known, i)), false});
            i += n;
        }
        for (const unsigned measurers : {0u, 3u}) {
            for (const bool marked : {false, true}) {
                ASSERT_EQ(transcript(text, cuts, measurers, file, marked), whole)
                    << "round " << round << ", " << measurers << (marked ? ", marked" : "");
            }
        }
    }
}

}  // namespace
}  // namespace ptx::host::reflow
