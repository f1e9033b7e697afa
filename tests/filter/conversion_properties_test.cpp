// Properties of the conversion over many generated DOS files and every kind
// of option setting: the text is the model's for every buffer size (so no
// byte is lost or repeated at a token or block boundary), nothing is written
// past the buffer, every import ends, and heap and handles are given back
// (the last three checked on every import by the harness).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "conversion_model.h"
#include "dos_text_generator.h"
#include "import_harness.h"
#include "support/every_kernel.h"
#include "support/plain_text_model.h"

namespace ptxtest {
namespace {

const std::vector<uint16_t> kBufferSizes = {82, 83, 99, 100, 101, 1023, 1024, 1025, 1026, 65535};

// Lengths around the block boundaries (100, 1124, 2148) and a few longer.
std::vector<std::size_t> fileLengths() {
    std::vector<std::size_t> lengths = {1, 2, 50, 99, 100, 101, 1123, 1124, 1125, 2147, 2148, 2149, 5000, 9000};
    std::mt19937 rng(7);
    for (int i = 0; i < 10; ++i) lengths.push_back(1 + rng() % 4000);
    return lengths;
}

std::string describe(const Options& o) {
    return "strip=" + std::to_string(o.stripCR) + " tables=" + std::to_string(o.tablesLists) +
           " mono=" + std::to_string(o.mono) + " spaces=" + std::to_string(o.spaces);
}

void checkTextIsTheModelsForEveryBufferSizeAndOptionSet() {
    TempDir dir;
    int imported = 0;
    uint32_t seed = 1;
    for (const std::size_t length : fileLengths()) {
        // The generator may overshoot; cut to the length wanted.
        const std::string file = generateDosText(seed++, length).substr(0, length);
        const std::string path = dir.write("gen.txt", file);
        for (const Options& opts : kOptionSets) {
            const std::string expected = modelText(file, opts);
            for (const uint16_t bufSize : kBufferSizes) {
                SCOPED_TRACE("seed " + std::to_string(seed - 1) + " length " + std::to_string(length) + " " +
                             describe(opts) + " bufSize " + std::to_string(bufSize));
                const ImportResult r = runImport(path, opts, bufSize);
                if (r.openStatus == PTX_NOT_TEXT) break;  // the file drew too many control bytes
                ASSERT_EQ(r.openStatus, 0);
                ++imported;
                const std::size_t preamble = opts.mono ? 3 : 1;
                ASSERT_GT(r.tokens.size(), preamble);
                EXPECT_EQ(r.tokens[0].code, IT_TAB_RULER);
                if (opts.mono) {
                    EXPECT_EQ(r.tokens[1].code, IT_FACE_NAME_TABLE);
                    EXPECT_EQ(r.tokens[2].code, IT_FACE);
                }
                for (std::size_t i = preamble; i + 1 < r.tokens.size(); ++i) {
                    ASSERT_EQ(r.tokens[i].code, IT_STRING);
                }
                EXPECT_EQ(r.tokens.back().code, IT_END_OF_FILE);
                ASSERT_TRUE(sameText(r.text(), expected));
            }
        }
    }
    // Most generated files pass the text check.
    EXPECT_GT(imported, static_cast<int>(fileLengths().size() * kOptionSets.size() * kBufferSizes.size() / 2));
}

using ptx::test::EveryKernel;
PTX_ON_EVERY_KERNEL(EveryKernel);

TEST_P(EveryKernel, TextIsTheModelsForEveryBufferSizeAndOptionSet) {
    checkTextIsTheModelsForEveryBufferSizeAndOptionSet();
}

// The same table with the file read ahead on the platform's reader thread,
// as the host has it for a large file.
TEST(ConversionPropertiesOnAReadThread, TextIsTheModelsForEveryBufferSizeAndOptionSet) {
    struct ReadThreadOn {
        ReadThreadOn() { ptxplat_set_read_thread(1); }
        ~ReadThreadOn() { ptxplat_set_read_thread(0); }
    } on;
    checkTextIsTheModelsForEveryBufferSizeAndOptionSet();
}

// A run of spaces of any length becomes one tab once it reaches the
// threshold, wherever the run and the buffer end: lengths around the
// threshold and around the limits of a 16-bit count, in the middle of the
// text and at the end of the file.
TEST(ConversionProperties, ARunOfAnyLengthBecomesOneTab) {
    TempDir dir;
    const std::vector<Options> optionSets = {{.spaces = 3}, {.spaces = 79}, {.stripCR = true, .tablesLists = true, .spaces = 3}};
    for (const std::size_t run : {2u, 3u, 78u, 79u, 1500u, 32767u, 32768u, 32769u, 65535u, 65536u, 65537u}) {
        for (const char* after : {"b\r\n", ""}) {
            const std::string file = "a" + std::string(run, ' ') + after;
            const std::string path = dir.write("run.txt", file);
            for (const Options& opts : optionSets) {
                const std::string expected = modelText(file, opts);
                for (const uint16_t bufSize : {uint16_t{82}, uint16_t{100}, uint16_t{4096}, uint16_t{65535}}) {
                    const ImportResult r = runImport(path, opts, bufSize);
                    ASSERT_EQ(r.openStatus, 0);
                    ASSERT_TRUE(sameText(r.text(), expected))
                        << "run " << run << (*after ? " then b" : " at the end") << " " << describe(opts)
                        << " bufSize " << bufSize;
                }
            }
        }
    }
}

// With every option off the text is the file converted block by block,
// without its LFs: the model of the blocks alone, independent of the rules.
TEST(ConversionProperties, OptionsOffGiveTheConvertedFileWithoutLfs) {
    TempDir dir;
    for (uint32_t seed = 100; seed < 130; ++seed) {
        const std::string file = generateDosText(seed, 1 + seed * 97 % 3500);
        const std::string path = dir.write("gen.txt", file);
        const std::string expected = ptx::test::plain_import_text(file);
        for (const uint16_t bufSize : {uint16_t{82}, uint16_t{1025}}) {
            const ImportResult r = runImport(path, {}, bufSize);
            if (r.openStatus == PTX_NOT_TEXT) break;
            ASSERT_EQ(r.openStatus, 0);
            EXPECT_TRUE(sameText(r.text(), expected)) << "seed " << seed << " bufSize " << bufSize;
        }
    }
}

// Every byte value, in every position of later blocks, converts by the one
// table: the first block holds letters only, the rest every value from 1 to
// 255 over and over, so each value meets each offset within a block.
TEST(ConversionProperties, EveryByteValueConvertsTheSameInEveryBlock) {
    std::string file(100, 'a');
    while (file.size() < 100 + 3 * 1024 + 17) {
        for (int v = 1; v < 256; ++v) file += static_cast<char>(v);
    }
    const std::string expected = ptx::test::plain_import_text(file);
    TempDir dir;
    const std::string path = dir.write("bytes.txt", file);
    for (const uint16_t bufSize : {uint16_t{82}, uint16_t{4096}}) {
        const ImportResult r = runImport(path, {}, bufSize);
        ASSERT_EQ(r.openStatus, 0);
        EXPECT_TRUE(sameText(r.text(), expected)) << "bufSize " << bufSize;
    }
}

// Real DOS files (corpus/, origin in corpus/ORIGIN.md): every option set and
// a spread of buffer sizes give the model's text.
TEST(ConversionProperties, RealDosFilesGiveTheModelsText) {
    const char* const files[] = {"msdos20_README.DOC", "msdos20_INT24.DOC", "msdos20_PROHST.HLP",
                                 "msdos40_FASTOPEN.TXT", "usmp_HISTORY.TXT"};
    for (const char* name : files) {
        const std::string path = std::string(PTX_FILTER_CORPUS) + "/" + name;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const Options& opts : kOptionSets) {
            const std::string expected = modelText(file, opts);
            for (const uint16_t bufSize : {uint16_t{82}, uint16_t{101}, uint16_t{1024}, uint16_t{65535}}) {
                const ImportResult r = runImport(path, opts, bufSize);
                ASSERT_EQ(r.openStatus, 0) << name;
                ASSERT_TRUE(sameText(r.text(), expected)) << name << " " << describe(opts) << " bufSize " << bufSize;
            }
        }
    }
}

}  // namespace
}  // namespace ptxtest
