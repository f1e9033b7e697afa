/*
 * Pins the conversion between the DOS (OEM) and Windows (ANSI) code pages at three levels: the
 * fixed tables, the functions that convert zero-terminated strings, and the switch to another
 * pair. The fixed tables describe 437 and 1252, and the string tests compare against them, so
 * those tests hold only while that pair is in force. The pair is state shared by the whole
 * process; the test that changes it keeps a DefaultPairAfter on its stack to put 437 and 1252
 * back.
 */
#include "code_page.h"
#include "plaintx.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ptx::plat;
using namespace ptx::cp;

// Values checked by hand against the code-page charts of 437 and 1252.
TEST(CodePageTest, TablesHoldTheKnownCharacters) {
    struct Row {
        uint8_t oem, ansi;
    } oemToAnsi[] = {
        {'A', 'A'},   {0x82, 0xE9},  // é
        {0x9C, 0xA3},                // £
        {0xE1, 0xDF},                // ß
        {0xF8, 0xB0},                // °
        {0xC4, '-'},                 // box drawing ─, best fit
        {0xB3, 0xA6},                // box drawing │ -> broken bar
        {0xE0, 'a'},                 // Greek alpha, best fit
        {0x0D, 0x0D}, {0x1A, 0x1A},  // controls pass through
    };
    for (const Row& r : oemToAnsi) EXPECT_EQ(kOemToAnsi[r.oem], r.ansi) << std::hex << int(r.oem);
    // Two kinds of loss: a near letter where there is one, as S for 0x8A, and a question mark
    // where there is none, as for the euro sign at 0x80 and the unassigned 0x81.
    struct Back {
        uint8_t ansi, oem;
    } ansiToOem[] = {{0xE9, 0x82}, {0xFF, 0x98}, {0x8A, 'S'},
                     {0xD7, 'x'},  {0x80, '?'},  {0x81, '?'}};
    for (const Back& r : ansiToOem) EXPECT_EQ(kAnsiToOem[r.ansi], r.oem) << std::hex << int(r.ansi);
    struct Uni {
        const uint16_t* table;
        uint8_t byte;
        uint16_t cp;
    } unicode[] = {
        {kOemToUnicode, 0x82, 0x00E9},  {kOemToUnicode, 0xB0, 0x2591},
        {kOemToUnicode, 0xE0, 0x03B1},  {kOemToUnicode, 0xFF, 0x00A0},
        {kAnsiToUnicode, 0x80, 0x20AC}, {kAnsiToUnicode, 0x9F, 0x0178},
        {kAnsiToUnicode, 0x81, 0x0081}, {kAnsiToUnicode, 0x8D, 0x008D},
        {kAnsiToUnicode, 0x9D, 0x009D}, {kAnsiToUnicode, 0xE9, 0x00E9},
    };
    for (const Uni& u : unicode) EXPECT_EQ(u.table[u.byte], u.cp) << std::hex << int(u.byte);
    for (int b = 0; b < 128; ++b) {
        EXPECT_EQ(kAnsiToUnicode[b], b);
        EXPECT_EQ(kOemToUnicode[b], b);
    }
}

TEST(CodePageTest, TheTwoTablesAgreeWithUnicodeWhereTheyMapExactly) {
    // OEM -> ANSI is exact wherever both code pages hold the character; the
    // trip back then returns the byte it started from.
    int exact = 0;
    for (int b = 0; b < 256; ++b) {
        const uint8_t a = kOemToAnsi[b];
        // Best fits are passed over: 0xE0 is U+03B1 but becomes a, U+0061. 0x82 counts, being
        // U+00E9 on both sides, and must return from 0xE9 to 0x82.
        if (kOemToUnicode[b] != kAnsiToUnicode[a]) continue;
        ++exact;
        EXPECT_EQ(kAnsiToOem[a], b) << std::hex << b;
    }
    // The 128 ASCII bytes and 54 of the upper half.
    EXPECT_EQ(exact, 182);
}

TEST(CodePageTest, NamesThatAnsiToOemWouldChangeAreKnown) {
    struct Row {
        const char* ansi;
        bool survives;
    } rows[] = {
        {"", true},          {"README.TXT", true}, {"caf\xE9", true},  // é is in 437
        {"\x8Akoda", false},                                           // Š becomes S
        {"\x80.txt", false},                                           // € becomes ?
        {"\xD7", false},                                               // × becomes x
    };
    for (const Row& r : rows) EXPECT_EQ(ansi_survives_oem(r.ansi), r.survives) << r.ansi;
    EXPECT_FALSE(ansi_survives_oem(nullptr));
    int survivors = 0;
    // Starts at 1, since a zero byte would make an empty string; hence 127 and not 128 below.
    for (int b = 1; b < 256; ++b) {
        const char s[2] = {static_cast<char>(b), 0};
        survivors += ansi_survives_oem(s);
    }
    EXPECT_EQ(survivors, 127 + 54) << "ASCII and the 54 upper characters 437 shares with 1252";
}

TEST(CodePageTest, ConversionStopsAtTheFirstZeroAndWorksInPlace) {
    for (int b = 1; b < 256; ++b) {
        // The second 0x82 lies behind the terminator, where a conversion that ran on would change
        // it to 0xE9.
        char buf[] = {static_cast<char>(b), static_cast<char>(0x82), 0, static_cast<char>(0x82),
                      'Z'};
        OemToAnsi(buf, buf);
        EXPECT_EQ(static_cast<uint8_t>(buf[0]), kOemToAnsi[b]);
        EXPECT_EQ(static_cast<uint8_t>(buf[1]), 0xE9);
        EXPECT_EQ(buf[2], 0);
        EXPECT_EQ(static_cast<uint8_t>(buf[3]), 0x82) << "converted past the zero";
        // The first byte is not checked on the way back, because a best fit cannot be undone: 0xE0
        // has become a plain a.
        AnsiToOem(buf, buf);
        EXPECT_EQ(static_cast<uint8_t>(buf[1]), 0x82);
        EXPECT_EQ(static_cast<uint8_t>(buf[3]), 0x82);
    }
    char empty[2] = {0, 'x'};
    OemToAnsi(empty, empty);
    EXPECT_EQ(empty[1], 'x');
    // Split in two, because \x9C5 would be read as a single escape.
    const char src[] =
        "\x9C"
        "5";
    // The fourth byte is a guard: the result needs three, counting its zero.
    char dst[4] = {'.', '.', '.', '.'};
    AnsiToOem(src, dst);  // ANSI 0x9C is œ, which 437 lacks: best fit 'o'
    EXPECT_EQ(std::string(dst, 3), std::string("o5\0", 3));
    EXPECT_EQ(dst[3], '.');
}

// Puts the specified pair back however a test ends.
struct DefaultPairAfter {
    // A destructor also runs when a failed ASSERT leaves the test early.
    ~DefaultPairAfter() { ptxplat_set_code_pages(437, 1252); }
};

TEST(CodePageTest, TheHostChoosesThePairAndAnUnknownPairChangesNothing) {
    DefaultPairAfter restore;
    EXPECT_EQ(current_code_pages().oem, 437) << "the specified conversion until a host chooses";
    // Pages that are accepted in one pair are still refused in a wrong combination, such as 866
    // with 1252, or 1251 and 866 the wrong way round.
    struct Row {
        uint16_t oem, ansi;
        int status;
    } rows[] = {{866, 1252, PTXPLAT_UNKNOWN_CODE_PAGES}, {1251, 866, PTXPLAT_UNKNOWN_CODE_PAGES},
                {0, 0, PTXPLAT_UNKNOWN_CODE_PAGES},      {437, 437, PTXPLAT_UNKNOWN_CODE_PAGES},
                {866, 1251, 0}, {1252, 1252, 0}, {437, 1252, 0}};
    for (const Row& r : rows) {
        // A refused pair must leave the very same table in force, so the pointers are compared and
        // not the contents.
        const uint8_t* before = oem_to_ansi_table();
        EXPECT_EQ(ptxplat_set_code_pages(r.oem, r.ansi), r.status) << r.oem << "/" << r.ansi;
        if (r.status != 0) {
            EXPECT_EQ(oem_to_ansi_table(), before);
        } else {
            EXPECT_EQ(current_code_pages().oem, r.oem);
            EXPECT_EQ(current_code_pages().ansi, r.ansi);
        }
    }

    ASSERT_EQ(ptxplat_set_code_pages(866, 1251), 0);
    char text[] = "\xAF\xE0\xA8\xA2\xA5\xE2";  // "privet" in 866
    OemToAnsi(text, text);
    EXPECT_EQ(std::string(text), "\xEF\xF0\xE8\xE2\xE5\xF2");  // the same in 1251
    AnsiToOem(text, text);
    EXPECT_EQ(std::string(text), "\xAF\xE0\xA8\xA2\xA5\xE2");
    EXPECT_TRUE(ansi_survives_oem("\xEF\xF0\xE8"));  // Cyrillic names reach DOS intact
    EXPECT_FALSE(ansi_survives_oem("\x80"));           // Serbian Dje, which 866 lacks
    ASSERT_EQ(ptxplat_set_code_pages(1252, 1252), 0);
    for (int b = 1; b < 256; ++b) {
        char s[2] = {static_cast<char>(b), 0};
        OemToAnsi(s, s);
        EXPECT_EQ(static_cast<uint8_t>(s[0]), b);
    }
}

}  // namespace
