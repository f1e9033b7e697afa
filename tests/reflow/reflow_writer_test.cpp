// The reflow between the filter's tokens and a writer: the text a document
// gets, however the filter cut it into strings.
#include <gtest/gtest.h>

#include <random>

#include "plaintx.h"
#include "reflow/reflow_writer.h"
#include "writers/output_buffer.h"
#include "writers/text_writer.h"

namespace ptx::host::reflow {
namespace {

std::string bytes(std::string_view s) { return std::string(s); }

// The text document of an import whose text comes in strings of the sizes given.
std::string reflowed(const std::string& text, std::size_t piece) {
    std::string doc;
    {
        OutputBuffer out(&doc);
        TextWriter text_writer(out);
        ReflowWriter w(text_writer);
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

}  // namespace
}  // namespace ptx::host::reflow
