// The document writers: a token stream in, the exact document out, and the
// properties that no character is lost and that neither the way the text is
// cut into tokens nor the output buffer's size changes a byte.
#include <gtest/gtest.h>

#include <random>

#include "import/ansi_text.h"
#include "code_pages.h"
#include "writers/dos_glyphs.h"
#include "writers/output_buffer.h"
#include "terminal/progress_bar.h"
#include "token_fixtures.h"
#include "writers/token_writer.h"

namespace ptx::host {
namespace {

using test::Tok;

// Runs the tokens through a fresh writer for the format and returns what it wrote. The end-of-file
// token and finish() are added here, so callers leave IT_END_OF_FILE out; a small capacity makes
// the buffer fill many times.
std::string write_doc(OutputFormat f, const std::vector<Tok>& toks, std::size_t capacity = 1 << 16,
                      const std::string& title = "NOTES.TXT") {
    std::string out;
    {
        OutputBuffer buf(&out, capacity);
        auto w = make_writer(f, buf, title);
        for (const auto& t : toks) {
            w->token({t.code, {reinterpret_cast<const uint8_t*>(t.payload.data()), t.payload.size()}, {}});
        }
        w->token({IT_END_OF_FILE, {}, {}});
        w->finish();
        EXPECT_TRUE(buf.flush());
    }
    return out;
}

std::vector<Tok> with_text(bool mono, const std::string& text) {
    auto t = test::preamble(mono);
    t.push_back({IT_STRING, text});
    return t;
}

// The part of a document after its header, up to its closing lines.
std::string body(const std::string& doc, const std::string& after, const std::string& before) {
    const auto b = doc.find(after);
    // Searched from the end: in RTF the font table and title lines also close with a brace and a
    // line feed, ahead of the body.
    const auto e = doc.rfind(before);
    // Markers that are missing or overlap give a text no test expects, so the comparison fails
    // with a readable value. Markers that touch give an empty body, as for the row with nothing at
    // all.
    if (b == std::string::npos || e == std::string::npos || e < b + after.size()) return "<no body>";
    return doc.substr(b + after.size(), e - b - after.size());
}

TEST(HostRtfWriter, WholeDocumentWithCourier) {
    const std::string doc = write_doc(OutputFormat::Rtf, with_text(true, "one two\rthree"));
    // Monospaced, the tabs stop every 8 columns of Courier 10 (120 twips a
    // column) over the ruler's 10 inches, as on a DOS screen.
    std::string stops;
    // The ruler ends at 720 * 20 = 14400 twips, and 14400 / 960 = 15, so the last stop is
    // \tx14400.
    for (int i = 1; i <= 15; ++i) stops += "\\tx" + std::to_string(960 * i);
    EXPECT_EQ(doc,
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
              "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fmodern\\fcharset0 Courier;}}\n"
              "{\\info{\\title NOTES.TXT}}\n"
              "\\margl1080\\margr1080\\margt1080\\margb1080\n"
              "\\pard\\plain" + stops + "\\f1\\fs20\n"
              "one two\\par\nthree}\n");
}

TEST(HostRtfWriter, ProportionalDefaultWithoutFace) {
    const std::string doc = write_doc(OutputFormat::Rtf, with_text(false, "x"));
    EXPECT_NE(doc.find("{\\f0\\froman\\fcharset0 Times New Roman;}}"), std::string::npos);
    EXPECT_EQ(doc.find("Courier"), std::string::npos);
    // Sizes are in half-points: \fs24 is 12 points, where Courier above gets \fs20, 10 points.
    EXPECT_NE(doc.find("\\f0\\fs24\nx}"), std::string::npos);
}

TEST(HostRtfWriter, NoPreambleMeansNoStops) {
    const std::string doc = write_doc(OutputFormat::Rtf, {{IT_STRING, "a\tb"}});
    EXPECT_EQ(doc.find("\\tx"), std::string::npos);
    EXPECT_NE(doc.find("a\\tab b}"), std::string::npos);
}

// The text is given as ANSI bytes. The rtf and html fields hold just the body between the header
// and the closing lines, while utf8 is the whole text document, with the line feed that ends an
// unfinished last line.
struct CharCase {
    const char* what;
    std::string text;
    std::string rtf;
    std::string html;
    std::string utf8;
};

// One table for the three formats: how each kind of character is written.
const std::vector<CharCase>& char_cases() {
    // Static, because the function returns a reference to it. Literals are split after a hex
    // escape when the next letter is a hex digit too: \x1a followed directly by b would be read as
    // one longer number.
    static const std::vector<CharCase> cases = {
        {"plain", "Hello", "Hello", "<p>Hello</p>\n", "Hello\n"},
        {"paragraph ends", "a\rb\r", "a\\par\nb\\par\n", "<p>a</p>\n<p>b</p>\n", "a\nb\n"},
        {"empty paragraphs", "\r\r", "\\par\n\\par\n", "<p><br></p>\n<p><br></p>\n", "\n\n"},
        {"tab", "a\tb", "a\\tab b", "<p>a\tb</p>\n", "a\tb\n"},
        {"RTF specials", "\\{x}", "\\\\\\{x\\}", "<p>\\{x}</p>\n", "\\{x}\n"},
        {"HTML specials", "<a&b>\"", "<a&b>\"", "<p>&lt;a&amp;b&gt;\"</p>\n", "<a&b>\"\n"},
        {"accents", "caf\xe9 \xfc\x80", "caf\\'e9 \\'fc\\'80", "<p>caf\xc3\xa9 \xc3\xbc\xe2\x82\xac</p>\n",
         "caf\xc3\xa9 \xc3\xbc\xe2\x82\xac\n"},
        {"form feed between paragraphs", "a\r\fb", "a\\par\n\\page\nb", "<p>a</p>\n<hr class=\"page\">\n<p>b</p>\n",
         "a\n\fb\n"},
        {"form feed inside a paragraph", "a\fb", "a\\page\nb", "<p>a</p>\n<hr class=\"page\">\n<p>b</p>\n", "a\fb\n"},
        {"control characters as DOS showed them", "\x1b[0m\x07\x7f\x15", "\\u8592 ?[0m\\'95\\u8962 ?\\'a7",
         "<p>\xe2\x86\x90[0m\xe2\x80\xa2\xe2\x8c\x82\xc2\xa7</p>\n", "\xe2\x86\x90[0m\xe2\x80\xa2\xe2\x8c\x82\xc2\xa7\n"},
        {"Ctrl-Z that ends the file", "end\r\x1a", "end\\par\n", "<p>end</p>\n", "end\n"},
        {"Ctrl-Z padding", "end\x1a\x1a\x1a", "end", "<p>end</p>\n", "end\n"},
        {"Ctrl-Z inside the text", "a\x1a" "b", "a\\u8594 ?b", "<p>a\xe2\x86\x92" "b</p>\n", "a\xe2\x86\x92" "b\n"},
        {"zero bytes are padding", std::string("a\0\0b", 4), "ab", "<p>ab</p>\n", "ab\n"},
        {"nothing at all", "", "", "", ""},
    };
    return cases;
}

TEST(HostWriters, CharactersInEveryFormat) {
    for (const auto& c : char_cases()) {
        SCOPED_TRACE(c.what);
        const auto toks = with_text(false, c.text);
        EXPECT_EQ(body(write_doc(OutputFormat::Rtf, toks), "\\f0\\fs24\n", "}\n"), c.rtf);
        EXPECT_EQ(body(write_doc(OutputFormat::Html, toks), "<body>\n", "</body>\n"), c.html);
        EXPECT_EQ(write_doc(OutputFormat::Text, toks), c.utf8);
    }
}

TEST(HostHtmlWriter, PageHeadFollowsThePreamble) {
    const std::string mono = write_doc(OutputFormat::Html, with_text(true, "x"), 1 << 16, "A&B <1>.TXT");
    EXPECT_NE(mono.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(mono.find("<title>A&amp;B &lt;1&gt;.TXT</title>"), std::string::npos);
    EXPECT_NE(mono.find("tab-size:8}"), std::string::npos);
    EXPECT_NE(mono.find("<body class=\"mono\">"), std::string::npos);
    const std::string proportional = write_doc(OutputFormat::Html, with_text(false, "x"));
    // The ruler's stops are 720 twips apart, and 720 / 1440 is half an inch.
    EXPECT_NE(proportional.find("tab-size:0.5in"), std::string::npos);
    const std::string plain = write_doc(OutputFormat::Html, {{IT_STRING, "x"}});
    EXPECT_EQ(plain.find("tab-size"), std::string::npos);
    EXPECT_NE(plain.find("<body>\n"), std::string::npos);
}

TEST(HostTokenJsonWriter, OneLinePerToken) {
    const std::string doc = write_doc(OutputFormat::Tokens, {{IT_FACE, std::string("\0\0", 2)},
                                                             {IT_STRING, "one\r\"\xe9"},
                                                             {IT_ERROR, std::string("\x1e\x00", 2)}});
    // The payload bytes are dumped as hex; IT_STRING adds its text decoded to UTF-8, so 0xE9
    // appears as c3 a9, and IT_ERROR adds its status, read low byte first: 1e 00 is 30. The last
    // line comes from the token write_doc adds.
    EXPECT_EQ(doc,
              "{\"code\":1,\"name\":\"IT_FACE\",\"hex\":\"0000\"}\n"
              "{\"code\":17,\"name\":\"IT_STRING\",\"hex\":\"6f6e650d22e9\",\"text\":\"one\\r\\\"\xc3\xa9\"}\n"
              "{\"code\":40,\"name\":\"IT_ERROR\",\"hex\":\"1e00\",\"status\":30}\n"
              "{\"code\":41,\"name\":\"IT_END_OF_FILE\",\"hex\":\"\"}\n");
}

// Random ANSI text without zero bytes, rich in the characters that matter.
std::string random_text(std::mt19937& rng, std::size_t n) {
    static const std::string interesting = "\r\t\f\x1a\x1b\\{}<>&\x7f\x80\xe9 ab";
    std::uniform_int_distribution<int> pick(0, 3), byte(1, 255), at(0, static_cast<int>(interesting.size()) - 1);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        // On average one character in four is any nonzero byte; the others come from the list
        // above.
        s.push_back(pick(rng) == 0 ? static_cast<char>(byte(rng)) : interesting[static_cast<std::size_t>(at(rng))]);
    }
    return s;
}

TEST(HostWriters, SameDocumentHoweverTheTextIsCutAndBuffered) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const std::string text = random_text(rng, 1 + rng() % 300);
        const bool mono = rng() % 2 == 0;
        // Cuts can fall inside a run of Ctrl-Z or right after a carriage return, so a writer may
        // not settle at a token's end what depends on the text that follows: Ctrl-Z is dropped at
        // the end of the text but drawn as an arrow before a b.
        std::vector<Tok> pieces = test::preamble(mono);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t n = 1 + rng() % 17;
            pieces.push_back({IT_STRING, text.substr(at, n)});
            at += n;
        }
        for (OutputFormat f : {OutputFormat::Rtf, OutputFormat::Html, OutputFormat::Text}) {
            // The reference is one token in a 65536-byte buffer; the pieces go through a buffer of
            // 1 to 64 bytes, which can fill in the middle of an escape or a tag.
            const std::string whole = write_doc(f, with_text(mono, text));
            EXPECT_EQ(write_doc(f, pieces, 1 + rng() % 64), whole) << "round " << round;
        }
    }
}

// Reads back the RTF this writer makes (its own small vocabulary) as
// Unicode, to show that every character of the text survives.
std::u32string read_rtf_body(const std::string& doc) {
    // The marker is the one for proportional text, so the document must be made without the
    // Courier preamble.
    const std::string b = body(doc, "\\f0\\fs24\n", "}\n");
    std::u32string out;
    for (std::size_t i = 0; i < b.size();) {
        if (b[i] == '\n') {
            ++i;
        } else if (b[i] != '\\') {
            out.push_back(static_cast<unsigned char>(b[i++]));
        } else if (b.compare(i, 5, "\\par\n") == 0) {
            out.push_back('\r');
            i += 5;
        } else if (b.compare(i, 5, "\\tab ") == 0) {
            out.push_back('\t');
            i += 5;
        } else if (b.compare(i, 6, "\\page\n") == 0) {
            out.push_back('\f');
            i += 6;
        } else if (b.compare(i, 2, "\\'") == 0) {
            // Two hex digits name an ANSI byte: \'80 gives 0x80, which the table turns into
            // U+20AC.
            const char32_t cp = ptx::cp::kAnsiToUnicode[std::stoi(b.substr(i + 2, 2), nullptr, 16)];
            // Bytes that 1252 leaves unassigned map to the control of the same value, such as 0x81
            // to U+0081. They are read as U+FFFD here and in expected_characters, so the two sides
            // agree.
            out.push_back(cp >= 0x80 && cp < 0xA0 ? U'\uFFFD' : cp);
            i += 4;
        } else if (b.compare(i, 2, "\\u") == 0) {
            // \uN, a blank, and one fallback character to skip.
            const auto q = b.find(' ', i);
            // RTF writes N as a signed 16-bit number, so a character above U+7FFF arrives
            // negative; the cast through uint16_t restores it, turning -3 into 0xFFFD.
            out.push_back(static_cast<char32_t>(static_cast<uint16_t>(std::stoi(b.substr(i + 2, q - i - 2)))));
            i = q + 1;
            // The fallback is one character but may take four bytes, as \'95 does, two as an
            // escaped brace, or one as a question mark.
            i += b.compare(i, 2, "\\'") == 0 ? 4 : b[i] == '\\' ? 2 : 1;
        } else {
            // What is left is an escaped backslash or brace, which stands for itself.
            out.push_back(static_cast<unsigned char>(b[i + 1]));
            i += 2;
        }
    }
    return out;
}

// What a reader should see: the character of each byte, control characters
// as their DOS pictures.
std::u32string expected_characters(const std::string& text) {
    std::u32string out;
    for (unsigned char c : text) {
        // Order matters: carriage return, tab and form feed are control characters too, but they
        // act as layout, so they are picked out before the test for pictures.
        out.push_back(c == '\r' || c == '\t' || c == '\f' ? c
                      : is_dos_glyph_byte(c)                ? dos_glyph(c)
                      : c >= 0x80 && ptx::cp::kAnsiToUnicode[c] < 0xA0 ? U'\uFFFD'
                                                            : ptx::cp::kAnsiToUnicode[c]);
    }
    return out;
}

TEST(HostRtfWriter, EveryCharacterComesBack) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::string text = random_text(rng, 1 + rng() % 200);
        const std::string doc = write_doc(OutputFormat::Rtf, with_text(false, text));
        // Only the Ctrl-Z marks that end the text are dropped.
        while (!text.empty() && text.back() == '\x1a') text.pop_back();
        ASSERT_TRUE(read_rtf_body(doc) == expected_characters(text)) << "round " << round;
        for (unsigned char c : doc) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "RTF is 7-bit";
    }
}

TEST(HostTextWriter, IsTheUtf8OfTheTextWithLineFeeds) {
    std::mt19937 rng(13);
    for (int round = 0; round < 200; ++round) {
        std::string text = random_text(rng, 1 + rng() % 200);
        const std::string doc = write_doc(OutputFormat::Text, with_text(false, text));
        while (!text.empty() && text.back() == '\x1a') text.pop_back();
        std::string expected;
        for (char32_t cp : expected_characters(text)) append_utf8(expected, cp == '\r' ? U'\n' : cp);
        // A last line without an end gets one: x becomes x and a line feed, while an empty
        // document stays empty.
        if (!expected.empty() && expected.back() != '\n') expected += '\n';
        ASSERT_EQ(doc, expected);
    }
}

TEST(HostHtmlWriter, HoldsNoControlCharacters) {
    std::mt19937 rng(17);
    for (int round = 0; round < 100; ++round) {
        const std::string doc = write_doc(OutputFormat::Html, with_text(true, random_text(rng, 200)));
        for (unsigned char c : doc) ASSERT_TRUE(c >= 0x20 || c == '\n' || c == '\t') << int(c);
        // DEL lies above 0x20 and so passes the loop's check; it has to be looked for on its own.
        ASSERT_EQ(doc.find('\x7f'), std::string::npos);
        std::string again;
        // Valid UTF-8 comes back byte for byte from decoding and encoding; a broken sequence would
        // come back changed.
        for (char32_t cp : decode_utf8_lossy(doc)) append_utf8(again, cp);
        ASSERT_EQ(again, doc) << "valid UTF-8";
    }
}

TEST(HostOutputFormat, NamesAndExtensions) {
    // Case does not matter, and a name with no extension or an unknown one gets RTF. In d.txt/a
    // the dot belongs to the directory, so it does not count as an extension.
    const struct {
        const char* path;
        OutputFormat format;
    } rows[] = {{"a.rtf", OutputFormat::Rtf},     {"a.HTML", OutputFormat::Html},  {"a.htm", OutputFormat::Html},
                {"x/a.txt", OutputFormat::Text},  {"a.jsonl", OutputFormat::Tokens}, {"a", OutputFormat::Rtf},
                {"a.doc", OutputFormat::Rtf},     {"d.txt/a", OutputFormat::Rtf}};
    for (const auto& r : rows) EXPECT_EQ(format_from_extension(r.path), r.format) << r.path;
}

}  // namespace
}  // namespace ptx::host

namespace ptx::host {
namespace {

TEST(HostProgressBar, ShowsFilesBytesAndRate) {
    // Units step by 1000: 2000 bytes in 2.0 seconds is 1.0 kB/s. At 0.0 seconds there is nothing
    // to divide by, and the line ends after the totals. With no bytes in total the bar goes by
    // files: 1 of 2 fills 6 of 12 cells. The bar has 40 cells at 80 columns but shrinks to 12 at
    // 40 columns, where the line is exactly 40 characters long.
    const struct {
        std::size_t done, files;
        uint64_t bytes, total;
        double seconds;
        std::size_t columns;
        const char* line;
    } rows[] = {
        {0, 4, 0, 4000, 0.0, 80, "[........................................] 0/4 files  0 B/4.0 kB  "},
        {2, 4, 2000, 4000, 2.0, 80, "[####################....................] 2/4 files  2.0 kB/4.0 kB  1.0 kB/s"},
        {4, 4, 5000000, 5000000, 0.5, 80, "[########################################] 4/4 files  5.0 MB/5.0 MB  10 MB/s"},
        {1, 2, 0, 0, 1.0, 40, "[######......] 1/2 files  0 B/0 B  0 B/s"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ProgressBar::render(r.done, r.files, r.bytes, r.total, r.seconds, r.columns), r.line);
        EXPECT_LE(ProgressBar::render(r.done, r.files, r.bytes, r.total, r.seconds, r.columns).size(), r.columns);
    }
}

}  // namespace
}  // namespace ptx::host
