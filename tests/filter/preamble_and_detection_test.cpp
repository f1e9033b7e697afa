// The preamble's payload bytes, and the text check's limits and byte classes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "code_page.h"
#include "import_harness.h"

namespace ptxtest {
namespace {

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

TEST(Preamble, MonospaceSendsRulerFaceTableAndFaceWithTheirExactBytes) {
    TempDir dir;
    const std::string path = dir.write("t.txt", "text\r\n");
    const ImportResult r = runImport(path, {.mono = true}, 256);
    ASSERT_GE(r.tokens.size(), 5u);
    EXPECT_EQ(r.codes(), (std::vector<uint16_t>{IT_TAB_RULER, IT_FACE_NAME_TABLE, IT_FACE, IT_STRING,
                                                IT_END_OF_FILE}));

    const unsigned positions[20] = {720,  1440, 2160, 2880, 3600, 4320,  5040,  5760,  6480,  7200,
                                    7920, 8640, 9360, 10080, 10800, 11520, 12240, 12960, 13680, 14400};
    std::string ruler = le16(20);
    for (unsigned p : positions) ruler += le16(p) + std::string(2, '\0');
    EXPECT_EQ(hex(r.tokens[0].payload), hex(ruler));
    EXPECT_EQ(hex(r.tokens[0].payload.substr(0, 10)), "1400d0020000a0050000");
    EXPECT_EQ(hex(r.tokens[0].payload.substr(78)), "40380000");

    const std::string faces = le16(1) + "Courier" + std::string(57, '\0') + std::string("\0\x30", 2) +
                              std::string(2, '\0') + std::string(4, '\0');
    EXPECT_EQ(hex(r.tokens[1].payload), hex(faces));
    EXPECT_EQ(hex(r.tokens[2].payload), "0000");
    EXPECT_EQ(r.tokens[3].payload, "text\r");
}

TEST(Preamble, RulerAloneWithoutMonospaceAndNoneWithoutADialog) {
    TempDir dir;
    const std::string path = dir.write("t.txt", "text");
    const ImportResult confirmed = runImport(path, {}, 256);
    EXPECT_EQ(confirmed.codes(), (std::vector<uint16_t>{IT_TAB_RULER, IT_STRING, IT_END_OF_FILE}));
    // No user installed: the dialog cannot be created, the import goes on
    // with every option off and no preamble.
    const ImportResult noDialog = runImportWithoutDialog(path, 256);
    EXPECT_EQ(noDialog.openStatus, 0);
    EXPECT_EQ(noDialog.codes(), (std::vector<uint16_t>{IT_STRING, IT_END_OF_FILE}));
    EXPECT_EQ(noDialog.text(), "text");
}

bool isTextByte(unsigned v) {
    switch (v) {
    case 4: case 5: case 6: case 9: case 10: case 13: case 25: case 26: case 27: return true;
    default: return (v >= 32 && v <= 127) || v >= 160;
    }
}

// An OEM byte that is no text byte once converted.
char nonTextByte() {
    for (unsigned o = 1; o < 256; ++o) {
        if (!isTextByte(ptx::cp::kOemToAnsi[o])) return static_cast<char>(o);
    }
    return 0;
}

uint16_t openStatus(const std::string& bytes) {
    TempDir dir;
    return runImport(dir.write("t.txt", bytes), {}, 256).openStatus;
}

struct LimitRow {
    std::size_t n;
    std::size_t limit;  // fewest text bytes accepted
};

void PrintTo(const LimitRow& row, std::ostream* os) { *os << row.n << " bytes, limit " << row.limit; }

class TextLimit : public testing::TestWithParam<LimitRow> {};

TEST_P(TextLimit, AcceptedAtTheLimitRefusedBelow) {
    const auto [n, limit] = GetParam();
    const char bad = nonTextByte();
    ASSERT_NE(bad, 0);
    EXPECT_EQ(openStatus(std::string(limit, 'a') + std::string(n - limit, bad)), 0);
    if (limit > 0) {
        EXPECT_EQ(openStatus(std::string(limit - 1, 'a') + std::string(n - limit + 1, bad)), PTX_NOT_TEXT);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TextLimit,
                         testing::Values(LimitRow{100, 80}, LimitRow{99, 79}, LimitRow{50, 40}, LimitRow{10, 8},
                                         LimitRow{9, 7}, LimitRow{5, 4}, LimitRow{4, 3}, LimitRow{3, 2},
                                         LimitRow{2, 1}, LimitRow{1, 0}));

TEST(TextCheck, EveryByteValueIsJudgedByItsConvertedClass) {
    // Ten bytes need eight text bytes: seven letters and three of the byte
    // under test pass exactly when it is a text byte once converted.
    for (unsigned o = 0; o < 256; ++o) {
        const std::string file = std::string(3, static_cast<char>(o)) + std::string(7, 'a');
        const bool text = o != 0 && isTextByte(ptx::cp::kOemToAnsi[o]);
        EXPECT_EQ(openStatus(file), text ? 0 : PTX_NOT_TEXT) << "OEM byte " << o;
    }
}

TEST(TextCheck, BytesAfterAZeroAreJudgedUnconverted) {
    // OEM 0x80 converts to a letter but is no text byte as it stands.
    ASSERT_TRUE(isTextByte(ptx::cp::kOemToAnsi[0x80]));
    ASSERT_FALSE(isTextByte(0x80));
    EXPECT_EQ(openStatus("ab" + std::string(7, '\x80') + std::string(1, '\0')), 0);
    EXPECT_EQ(openStatus("ab" + std::string(1, '\0') + std::string(7, '\x80')), PTX_NOT_TEXT);
}

TEST(TextCheck, OnlyTheFirstHundredBytesCount) {
    EXPECT_EQ(openStatus(std::string(100, 'a') + std::string(500, '\x01')), 0);
    EXPECT_EQ(openStatus(std::string(21, '\x01') + std::string(500, 'a')), PTX_NOT_TEXT);
}

}  // namespace
}  // namespace ptxtest
