/*
 * Checks the tables that convert DOS (OEM) text to Windows (ANSI) text and back, and the lookups
 * that find them. The first test walks all 256 byte values of each pair and judges the conversion
 * tables by the pages' Unicode tables, so it needs no expected values of its own. The second
 * converts short samples with known answers, and the last two pin down the lookups, the counts and
 * the identity pair. The tests change no shared state and can run in any order.
 */
#include "code_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ptx::cp;

// The byte of `page` that stands for cp, or -1.
int byteFor(const uint16_t* page, uint16_t cp) {
    // Searches upwards, so the lowest byte wins if a page holds cp more than once.
    for (int b = 0; b < 256; ++b) {
        if (page[b] == cp) return b;
    }
    return -1;
}

// Reads bytes in the given page and encodes them as UTF-8, so that results compare with plain
// literals. Page entries are 16 bits wide, so three bytes are the longest form needed.
std::string utf8(const uint16_t* page, const std::string& bytes) {
    std::string out;
    // Unsigned, because a plain char from 0x80 up may be negative and would index before the page.
    for (unsigned char c : bytes) {
        const uint16_t u = page[c];
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

TEST(CodePagesTest, EveryPairIsExactWhereBothPagesHoldTheCharacterAndABestFitElsewhere) {
    for (const OemAnsiPair& p : oem_ansi_pairs()) {
        SCOPED_TRACE(std::to_string(p.oem) + " / " + std::to_string(p.ansi));
        for (int b = 0; b < 256; ++b) {
            const uint16_t oemChar = p.oem_to_unicode[b];
            // Decides which rule applies to the byte. In 437 / 1252, OEM 0x82 is U+00E9, which the
            // ANSI page holds at 0xE9: oem_to_ansi must give exactly 0xE9, and ansi_to_oem must
            // lead back to that character.
            const int exact = byteFor(p.ansi_to_unicode, oemChar);
            if (exact >= 0) {
                EXPECT_EQ(p.oem_to_ansi[b], exact) << "OEM byte " << std::hex << b;
                // Compares characters and not bytes, so an OEM page that held one character twice
                // could return either byte.
                EXPECT_EQ(p.oem_to_unicode[p.ansi_to_oem[exact]], oemChar) << "the trip back, " << std::hex << b;
            } else {
                // A best fit stands for another character; an undefined byte
                // becomes the default character.
                EXPECT_NE(p.ansi_to_unicode[p.oem_to_ansi[b]], oemChar) << std::hex << b;
                if (oemChar == 0xFFFD) {
                    EXPECT_EQ(p.oem_to_ansi[b], '?') << std::hex << b;
                }
            }
            // From here b counts as an ANSI byte, for the opposite direction.
            const uint16_t ansiChar = p.ansi_to_unicode[b];
            if (byteFor(p.oem_to_unicode, ansiChar) >= 0) {
                EXPECT_EQ(p.oem_to_unicode[p.ansi_to_oem[b]], ansiChar) << "ANSI byte " << std::hex << b;
            } else {
                EXPECT_NE(p.oem_to_unicode[p.ansi_to_oem[b]], ansiChar) << std::hex << b;
            }
        }
        for (int b = 0; b < 128; ++b) {
            // ASSERT ends the test at the first changed ASCII byte, where EXPECT would go on to
            // report each one.
            ASSERT_EQ(p.oem_to_ansi[b], b) << "ASCII changed, which the filter's fast paths rely on";
            ASSERT_EQ(p.ansi_to_oem[b], b);
            ASSERT_EQ(p.oem_to_unicode[b], b);
            ASSERT_EQ(p.ansi_to_unicode[b], b);
        }
    }
}

TEST(CodePagesTest, DosTextConvertsAsTheSystemOfItsCodePageConvertsIt) {
    struct Case {
        unsigned oem;
        const char* bytes;
        // The first case splits its literal before the "a" because a hex escape takes in every hex
        // digit that follows: "\xA6a" would be read as one escape.
        const char* ansiText;  // the ANSI bytes OemToAnsi gives, read in the ANSI page
    } cases[] = {
        {437, "\x82\xC4\xB3\xE0", "\xC3\xA9-\xC2\xA6""a"},           // é ─ │ α: é - ¦ a
        {850, "\x82\x99\xD5", "\xC3\xA9\xC3\x96i"},                   // é Ö, ı best fit i
        {860, "\x84\x8C", "\xC3\xA3\xC3\x94"},                        // ã Ô
        {861, "\x8B\x95", "\xC3\x90\xC3\xBE"},                        // Ð þ
        {863, "\x84\x8D", "\xC3\x82="},                               // Â, ‗ best fit =
        {865, "\x9B\x9D", "\xC3\xB8\xC3\x98"},                        // ø Ø
        {852, "\xA5\xA4\xE7", "\xC4\x85\xC4\x84\xC5\xA1"},            // ą Ą š
        {855, "\xA9\xE7", "\xD0\x95\xD1\x83"},                        // Е у
        {866, "\xAF\xE0\xA8\xA2\xA5\xE2", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // привет
        {866, "\xDA\xC4\xBF\xB3", "--\xC2\xAC\xC2\xA6"},              // ┌─┐│ as that system draws them
        {737, "\x80\x98", "\xCE\x91\xCE\xB1"},                        // Α α
        {869, "\xA4\xD6", "\xCE\x91\xCE\xB1"},                        // Α α
        {857, "\x8D\x98", "\xC4\xB1\xC4\xB0"},                        // ı İ
        {862, "\x80\x9A\xC4", "\xD7\x90\xD7\xAA?"},                   // א ת, ─ has no fit
        {775, "\x83\xD0", "\xC4\x81\xC4\x85"},                        // ā ą
    };
    for (const Case& c : cases) {
        const OemAnsiPair* p = oem_ansi_pair_for(c.oem);
        ASSERT_NE(p, nullptr) << c.oem;
        std::string ansi = c.bytes;
        // Each byte is replaced in place, so the length stays the same. In the 866 sample 0xAF
        // becomes 0xEF, which page 1251 reads as U+043F, in UTF-8 D0 BF.
        for (char& ch : ansi) ch = static_cast<char>(p->oem_to_ansi[static_cast<unsigned char>(ch)]);
        EXPECT_EQ(utf8(p->ansi_to_unicode, ansi), c.ansiText) << c.oem;
    }
}

TEST(CodePagesTest, PairsAndPagesAreFoundByNumber) {
    // Entry i of oemPages belongs to entry i of ansiFor, so a page added to one list needs its
    // partner at the same place in the other.
    const unsigned oemPages[] = {437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869};
    const unsigned ansiFor[] = {1252, 1253, 1257, 1252, 1250, 1251, 1254, 1252, 1252, 1255, 1252, 1252, 1251, 1253};
    for (std::size_t i = 0; i < std::size(oemPages); ++i) {
        const OemAnsiPair* p = oem_ansi_pair_for(oemPages[i]);
        ASSERT_NE(p, nullptr) << oemPages[i];
        EXPECT_EQ(p->ansi, ansiFor[i]);
        // Compares addresses: both lookups must return the same pair object, not an equal copy.
        EXPECT_EQ(find_oem_ansi_pair(oemPages[i], ansiFor[i]), p);
        ASSERT_NE(find_code_page(oemPages[i]), nullptr);
        EXPECT_TRUE(find_code_page(oemPages[i])->oem);
        EXPECT_EQ(find_code_page(oemPages[i])->to_unicode, p->oem_to_unicode);
    }
    for (unsigned ansi : {1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1257u}) {
        ASSERT_NE(find_code_page(ansi), nullptr) << ansi;
        EXPECT_FALSE(find_code_page(ansi)->oem);
    }
    // Both pages exist, but no pair joins them.
    EXPECT_EQ(find_oem_ansi_pair(866, 1252), nullptr);
    EXPECT_EQ(find_oem_ansi_pair(0, 0), nullptr);
    EXPECT_EQ(find_code_page(1256), nullptr);
    // The 1252 / 1252 pair is found only when both numbers are given; 1252 alone does not count as
    // an OEM page.
    EXPECT_EQ(oem_ansi_pair_for(1252), nullptr);
    // The 14 OEM and 7 ANSI pages above make 21; the 14 pairs and the identity pair make 15.
    EXPECT_EQ(code_pages().size(), 21u);
    EXPECT_EQ(oem_ansi_pairs().size(), 15u);

    const OemAnsiPair& d = default_oem_ansi_pair();
    EXPECT_EQ(d.oem, 437);
    EXPECT_EQ(d.ansi, 1252);
    // The default pair must point at these very arrays, so code that uses them by name and code
    // that goes through the pair read the same tables.
    EXPECT_EQ(d.oem_to_ansi, kOemToAnsi);
    EXPECT_EQ(d.ansi_to_oem, kAnsiToOem);
    EXPECT_EQ(d.oem_to_unicode, kOemToUnicode);
    EXPECT_EQ(d.ansi_to_unicode, kAnsiToUnicode);
}

TEST(CodePagesTest, TheIdentityPairLeavesEveryByteOfAWindows1252FileAsItIs) {
    const OemAnsiPair* p = find_oem_ansi_pair(1252, 1252);
    ASSERT_NE(p, nullptr);
    // The OEM side of this pair is the ANSI page itself.
    EXPECT_EQ(p->oem_to_unicode, kAnsiToUnicode);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(p->oem_to_ansi[b], b);
        EXPECT_EQ(p->ansi_to_oem[b], b);
    }
}

}  // namespace
