// The import under a pair of code pages a host chose: the same tokens as
// under 437/1252, with the text converted as that system converts it.
#include <gtest/gtest.h>

#include <string>

#include "import_harness.h"
#include "plaintx.h"

namespace {

using namespace ptxtest;

struct ChosenPair {
    ChosenPair(uint16_t oem, uint16_t ansi) { EXPECT_EQ(ptxplat_set_code_pages(oem, ansi), 0); }
    ~ChosenPair() { ptxplat_set_code_pages(437, 1252); }
};

TEST(CodePagePair, ARussianFileImportsAsCyrillicAnsiText) {
    TempDir dir;
    // "Privet, mir" and a box-drawing rule, in 866, CR LF line ends.
    const std::string file = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0\r\n\xC4\xC4\xC4\r\n";
    const std::string path = dir.write("ru.txt", file);
    const std::string defaultText = runImport(path, {}, 256).text();
    {
        ChosenPair pair(866, 1251);
        for (uint16_t size : {82, 256, 4096}) {
            const ImportResult r = runImport(path, {}, size);
            EXPECT_EQ(r.openStatus, 0);
            EXPECT_TRUE(sameText(r.text(), "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\r---\r")) << size;
        }
        EXPECT_EQ(runImport(path, {.stripCR = true}, 256).text(),
                  "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0 ---");
    }
    EXPECT_EQ(runImport(path, {}, 256).text(), defaultText) << "the specified pair is back";
    EXPECT_EQ(defaultText.substr(0, 4), "\xC5""a\xBF\xF3") << "437 reads the same bytes as other letters";
}

TEST(CodePagePair, TheIdentityPairImportsAWindows1252FileByteForByte) {
    TempDir dir;
    const std::string file = "Caf\xE9 \x80 \x93quoted\x94 \xD7\r";
    const std::string path = dir.write("w.txt", file);
    ChosenPair pair(1252, 1252);
    EXPECT_TRUE(sameText(runImport(path, {}, 256).text(), file));
}

}  // namespace
