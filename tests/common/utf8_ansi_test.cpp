/*
 * Checks conversion between UTF-8 and single-byte code pages: a table of names, a caller's buffer
 * at its size limit, a round trip through bytes 1 to 255 of the listed pages, and lossy decoding.
 * Conversion to a page is held to all or nothing, so one character without a byte there leaves no
 * result. Lossy decoding instead carries on past bad bytes. The tests share no state.
 */
#include "utf8_ansi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ptx::cp;

TEST(Utf8AnsiTest, NamesConvertOnlyWhenEveryCharacterHasItsByte) {
    const uint16_t* cp1251 = find_code_page(1251)->to_unicode;
    struct Case {
        const char* utf8;
        const uint16_t* page;
        std::optional<std::string> ansi;
    } cases[] = {
        {"README.TXT", kAnsiToUnicode, "README.TXT"},
        {"", kAnsiToUnicode, ""},
        {"caf\xC3\xA9 \xE2\x82\xAC", kAnsiToUnicode, "caf\xE9 \x80"},   // é €
        {"\xC2\x81", kAnsiToUnicode, "\x81"},                           // the C1 control 1252 reads 0x81 as
        {"\xD0\xBF\xD1\x80", kAnsiToUnicode, std::nullopt},             // Cyrillic: not in 1252
        {"\xD0\xBF\xD1\x80", cp1251, "\xEF\xF0"},                       // ... but in 1251
        {"\xF0\x9F\x98\x80", kAnsiToUnicode, std::nullopt},             // beyond U+FFFF: in no ANSI page
        {"\xEF\xBF\xBD", kAnsiToUnicode, std::nullopt},                 // U+FFFD itself
        {"a\xC0\xA9", kAnsiToUnicode, std::nullopt},                    // overlong ©
        {"\xED\xA0\x80", kAnsiToUnicode, std::nullopt},                 // a surrogate
        {"\xF4\x90\x80\x80", kAnsiToUnicode, std::nullopt},             // beyond U+10FFFF
        {"\x80" "a", kAnsiToUnicode, std::nullopt},                     // stray continuation byte
        {"\xC3", kAnsiToUnicode, std::nullopt},                         // truncated
        {"\xE9", kAnsiToUnicode, std::nullopt},                         // Latin-1, not UTF-8
        {"\xF8\x88\x80\x80\x80", kAnsiToUnicode, std::nullopt},         // five-byte form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_to_ansi(c.utf8, c.page), c.ansi) << c.utf8;
        char out[16];
        // A nonzero first byte keeps an untouched buffer from passing for the empty string that a
        // failed conversion must leave.
        out[0] = 'x';
        EXPECT_EQ(utf8_to_ansi(c.utf8, std::span<char>(out), c.page), c.ansi.has_value());
        EXPECT_EQ(std::string(out), c.ansi.value_or("")) << "never half a name";
    }
}

TEST(Utf8AnsiTest, ANameThatDoesNotFitLeavesNothing) {
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(utf8_to_ansi("abc", std::span<char>(out), kAnsiToUnicode));
    EXPECT_EQ(std::string(out), "abc");
    // The terminator counts: "abc" fills the four bytes exactly, while "abcd" would need five. The
    // buffer still holds "abc" here, so the zero below shows that the failure cleared it.
    EXPECT_FALSE(utf8_to_ansi("abcd", std::span<char>(out), kAnsiToUnicode));
    EXPECT_EQ(out[0], 0);
    // An empty span has no room even for the terminator, so the call must fail without writing.
    EXPECT_FALSE(utf8_to_ansi("a", std::span<char>(), kAnsiToUnicode));
}

TEST(Utf8AnsiTest, EveryCharacterOfEveryPageMakesTheRoundTrip) {
    for (const CodePage& page : code_pages()) {
        for (int b = 1; b < 256; ++b) {
            const std::string ansi(1, static_cast<char>(b));
            const std::string utf8 = ansi_to_utf8(ansi, page.to_unicode);
            // 0xFFFD in the table marks a byte that has no character. Such a byte still becomes
            // U+FFFD in UTF-8, but that has no way back.
            if (page.to_unicode[b] == 0xFFFD) {
                EXPECT_EQ(utf8_to_ansi(utf8, page.to_unicode), std::nullopt);
            } else {
                EXPECT_EQ(utf8_to_ansi(utf8, page.to_unicode), ansi) << page.number << " " << b;
            }
            EXPECT_EQ(decode_utf8_lossy(utf8), std::u32string(1, page.to_unicode[b]));
        }
    }
}

TEST(Utf8AnsiTest, LossyDecodingReplacesEachByteThatIsNoUtf8) {
    // The lead byte C3 is followed by "b", which cannot continue it: C3 alone is replaced and "b"
    // survives. The stray 80 gets a replacement of its own.
    EXPECT_EQ(decode_utf8_lossy("a\xC3\xA9\xC3" "b\x80\xF0\x9F\x98\x80"), U"a\u00E9\uFFFDb\uFFFD\U0001F600");
    std::string s;
    append_utf8(s, U'\U0001F600');
    append_utf8(s, U'\u20AC');
    EXPECT_EQ(s, "\xF0\x9F\x98\x80\xE2\x82\xAC");
}

}  // namespace
