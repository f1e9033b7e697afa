// The reflow between the filter's tokens and a writer: the text a document
// gets, however the filter cut it into strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

}  // namespace
}  // namespace ptx::host::reflow
