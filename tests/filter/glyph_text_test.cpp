// Documents show the file's own characters. The filter changes only
// carriage returns, line feeds, spaces and tabs (and a zero byte stays a zero
// byte): every other byte of the file reaches the text in order, converted
// or (after a zero byte in its block) as it was. So the host, reading the
// file beside the tokens, knows the file's byte behind every other byte of
// the text. The model states the property for every option set; the host's
// pairing finds those bytes on each of its kernels; the program shows it on
// generated files, for every option set, buffer size and on removable media.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "code_pages.h"
#include "utf8_ansi.h"
#include "conversion_model.h"
#include "support/plain_text_model.h"
#include "dos_text_generator.h"
#include "encoding/code_page_lookup.h"
#include "import/original_text.h"
#include "import/pairing_kernels.h"
#include "import_harness.h"
#include "writers/dos_glyphs.h"

namespace ptxtest {
namespace {

bool blank(unsigned char b) { return b == '\t' || b == '\n' || b == '\r' || b == ' ' || b == 0; }

std::string without_blanks(const std::string& s) {
    std::string out;
    for (unsigned char b : s) {
        if (!blank(b)) out.push_back(static_cast<char>(b));
    }
    return out;
}

TEST(GlyphText, EveryOtherByteOfTheFileReachesTheTextInOrder) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const std::string file = generateDosText(seed, 3000);
        const std::string ours = without_blanks(file);
        const std::string blocks = without_blanks(ptx::test::converted_blocks(file));
        // The conversion sends no other byte to a blank, and no blank to any
        // other byte: the file's other bytes and the converted ones pair one
        // for one, each converted or as it was.
        ASSERT_EQ(blocks.size(), ours.size()) << seed;
        for (std::size_t k = 0; k < ours.size(); ++k) {
            const auto o = static_cast<unsigned char>(ours[k]);
            const auto c = static_cast<unsigned char>(blocks[k]);
            ASSERT_TRUE(c == o || c == ptx::cp::kOemToAnsi[o]) << seed << " at " << k;
        }
        for (const Options& opts : kOptionSets) {
            ASSERT_EQ(without_blanks(modelText(file, opts)), blocks) << seed;
        }
    }
}

// The host's pairing of the file with the text, on each of its kernels, for
// the text of every option set: each byte of the text that is not a blank or
// zero has the file's next such byte behind it, the others themselves,
// whatever the sizes of the tokens.
TEST(GlyphText, EveryPairingKernelPairsTheTextOfEveryOptionSet) {
    TempDir dir;
    const ptx::host::ByteTable& view = *ptx::host::oem_to_ansi_table(437);
    const ptx::host::PairingKernel& widest = ptx::host::pairing_kernel();
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const std::string file = generateDosText(seed, 20000 * seed);
        const std::string path = dir.write("P.TXT", file);
        const std::string ours = without_blanks(file);
        for (const Options& opts : kOptionSets) {
            const std::string text = modelText(file, opts);
            std::string want;
            std::size_t next = 0;
            for (unsigned char b : text) {
                want.push_back(blank(b) ? static_cast<char>(b) : ours[next++]);
            }
            for (const auto& kernel : ptx::host::pairing_kernels()) {
                if (!kernel.supported()) continue;
                SCOPED_TRACE(std::to_string(seed) + commandFlags(opts) + " on " + kernel.name);
                ptx::host::use_pairing_kernel(kernel);
                ptx::host::OriginalText original(path, view);
                std::string behind;
                std::vector<uint8_t> out(65535);
                for (std::size_t at = 0, k = 0; at < text.size(); at += k) {
                    k = std::min<std::size_t>(text.size() - at, 82 + (at * 7919 + seed) % 8000);
                    const auto* t = reinterpret_cast<const uint8_t*>(text.data()) + at;
                    ASSERT_EQ(original.pair({t, k}, out.data()), k) << "at " << at;
                    behind.append(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(k));
                }
                ptx::host::use_pairing_kernel(widest);
                ASSERT_EQ(behind, want);
            }
        }
    }
}

// What a document shows for the model's text: each byte that is not a blank
// is the file's next such byte, in code page 437 with the DOS pictures of
// the control characters; paragraph ends are line feeds, zero bytes nothing,
// and the Ctrl-Z marks that end the text are dropped.
std::string expected_text(const std::string& file, const Options& opts) {
    const std::string ours = without_blanks(file);
    std::u32string chars;
    std::size_t next = 0;
    for (unsigned char b : modelText(file, opts)) {
        if (b == 0) continue;
        if (blank(b) || b == '\f') {
            chars.push_back(b == '\r' ? U'\n' : b);
            continue;
        }
        const auto o = static_cast<unsigned char>(ours[next++]);
        chars.push_back(o == '\f' ? U'\f' : ptx::host::is_dos_glyph_byte(o) ? ptx::host::dos_glyph(o)
                                                                          : ptx::cp::kOemToUnicode[o]);
    }
    while (!chars.empty() && chars.back() == ptx::host::dos_glyph(0x1A)) chars.pop_back();
    std::string out;
    for (char32_t cp : chars) ptx::cp::append_utf8(out, cp);
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " </dev/null").c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        if (pclose(pipe) != 0) out += "<exit status not 0>";
    }
    return out;
}

TEST(GlyphText, TheProgramShowsTheFilesCharactersUnderEveryOptionSet) {
    TempDir dir;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const std::string file = generateDosText(seed, 2500 * seed);
        const std::string path = (std::filesystem::path(dir.path()) / ("G" + std::to_string(seed) + ".TXT")).string();
        std::ofstream(path, std::ios::binary) << file;
        for (const Options& opts : kOptionSets) {
            const std::string want = expected_text(file, opts);
            for (const char* buffer : {"82", "1025", "32768"}) {
                SCOPED_TRACE(std::to_string(seed) + commandFlags(opts) + " --buffer " + buffer);
                EXPECT_EQ(run(std::string("'") + PLAINTX_PROGRAM + "' import '" + path +
                              "' -o - --format text --codepage 437 --buffer " + buffer + commandFlags(opts)),
                          want);
            }
        }
        // A diskette is opened again for every read, by the filter and by
        // the host alike.
        EXPECT_EQ(run(std::string("'") + PLAINTX_PROGRAM + "' import '" + path + "' -o - --format text --removable '" +
                      dir.path() + "' --buffer 100 --strip-cr"),
                  expected_text(file, {.stripCR = true}));
    }
}

}  // namespace
}  // namespace ptxtest
