// The file's code page, through the program: one case a line (code page,
// bytes, the text the document shows), the RTF's ANSI code page, files that
// are not DOS files, and real files of other code pages.
#include <gtest/gtest.h>

#include "program_runner.h"

namespace ptx::host::test {
namespace {

RunResult import_text(const TempDir& d, const std::string& bytes, const std::vector<std::string>& options,
                      const std::string& format = "text") {
    write_file(d / "CASE.TXT", bytes);
    std::vector<std::string> args = {"import", (d / "CASE.TXT").string(), "-o", "-", "--format", format};
    args.insert(args.end(), options.begin(), options.end());
    return run_program(args);
}

TEST(HostCodePages, EachCodePageShowsItsOwnCharacters) {
    const struct {
        const char* codePage;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"437", "\xC9\xCD\xBB \xE0\xE1\xE2 \xF3\xF2\xF0 \xAB\xAC \xB0\xB1\xB2\xDB", "╔═╗ αßΓ ≤≥≡ ½¼ ░▒▓█"},
        {"737", "\x89\x98\xA2\x9E\xA3\xE2\xA8\x98 \x80\x81\x82", "Καλημέρα ΑΒΓ"},
        {"775", "\xB5\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8 \xB5\xB6", "Ąčęėįšųūž ĄČ"},
        {"850", "\xB5\xD0\xC6\xE4 \xD2\xD6\xE5 \xE1\xE7", "Áðãõ ÊÍÕ ßþ"},
        {"852", "\xA4\xA5 \x9F\xAC \x88\x9D \x8B\xFB", "Ąą čČ łŁ őű"},
        {"855", "\xDD\xE1\xB7\xEB\xA8\xE5 \x80\x81", "Привет ђЂ"},
        {"857", "\x8D\x98 \x9F\x9E \xA7\xA6", "ıİ şŞ ğĞ"},
        {"860", "n\x84o \x8E\x99 \x89", "não ÃÕ Ê"},
        {"861", "\x8C\x8B \x95\x8D \x98\x97", "ðÐ þÞ ýÝ"},
        {"862", "\x99\x8C\x85\x8D \x80\x81", "שלום אב"},
        {"863", "\x82 \x91 \x92 \x86 \x8D", "é È Ê ¶ ‗"},
        {"865", "\x91\x9B\x86 \x92\x9D\x8F \xAF", "æøå ÆØÅ ¤"},
        {"866", "\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1 \xFC", "Привет Ёё №"},
        {"869", "\xB5\xD6\xE5\xE1\xE6\x9D\xEB\xD6 \x91\x96", "Καλημέρα ΪΫ"},
        // The control characters as the DOS screen showed them, in any page.
        {"866", "\x07\x10\x1b\x7f", "•►←⌂"},
    };
    TempDir d;
    for (const auto& c : cases) {
        const RunResult r = import_text(d, c.bytes + "\r\n", {"--codepage", c.codePage});
        EXPECT_EQ(r.status, 0) << c.codePage << r.err;
        EXPECT_EQ(r.out, std::string(c.text) + "\n") << "code page " << c.codePage;
    }
}

TEST(HostCodePages, RtfIsInTheAnsiCodePageOfTheFilesPage) {
    const struct {
        const char* codePage;
        std::string bytes;
        const char* header;  // the ANSI code page and the fonts' character set
        const char* body;
    } cases[] = {
        // Box drawing is \uN, with the filter's ANSI form for readers
        // without Unicode.
        {"437", "\xC9\xCD\xBB \x82", "\\ansicpg1252", "\\u9556 +\\u9552 -\\u9559 + \\'e9"},
        // Another ANSI page's characters carry \uN as well, for readers that
        // take \'xx as code page 1252 whatever the document says.
        {"866", "\x8F\xE0\xA8 \xC4", "\\ansicpg1251", "\\u1055 \\'cf\\u1088 \\'f0\\u1080 \\'e8 \\u9472 -"},
        {"852", "\xA5\x88", "\\ansicpg1250", "\\u261 \\'b9\\u322 \\'b3"},
        {"737", "\x80\x98", "\\ansicpg1253", "\\u913 \\'c1\\u945 \\'e1"},
    };
    TempDir d;
    for (const auto& c : cases) {
        const RunResult r = import_text(d, c.bytes + "\r\n", {"--codepage", c.codePage}, "rtf");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.header), std::string::npos) << c.codePage << "\n" << r.out;
        EXPECT_NE(r.out.find(std::string("\\fs24\n") + c.body + "\\par"), std::string::npos) << c.codePage << "\n"
                                                                                             << r.out;
    }
    const RunResult russian = import_text(d, "\x8F\xE0\xA8\r\n", {"--codepage", "866", "--mono"}, "rtf");
    EXPECT_NE(russian.out.find("{\\f1\\fmodern\\fcharset204 Courier;}"), std::string::npos) << russian.out;
}

TEST(HostCodePages, AnsiKeepsTheFiltersForms) {
    TempDir d;
    const RunResult r = import_text(d, "\xDA\xC4\xBF \xB3 \xE0\r\n", {"--ansi"});
    EXPECT_EQ(r.out, "+-+ \xc2\xa6 a\n");
}

TEST(HostCodePages, FilesThatAreNotDosFilesKeepTheirCharacters) {
    const struct {
        const char* what;
        std::string bytes;
        const char* text;  // empty: refused
        const char* said;
    } cases[] = {
        {"UTF-8", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xd0\x9f\xd1\x80\xd0\xb8\r\n",
         "Grüße ┌─┐ При\n", "UTF-8 text, not a DOS file"},
        {"UTF-8 with its mark", "\xef\xbb\xbf" "caf\xc3\xa9 \xe2\x80\x93 na\xc3\xafve\r\n", "café – naïve\n",
         "UTF-8 text (with a byte-order mark)"},
        {"Windows-1252", "\x93Quoted\x94 caf\xe9 \x96 na\xefve, r\xe9sum\xe9 d\xe9j\xe0 vu, cr\xe8me br\xfbl\xe9" "e\r\n",
         "“Quoted” café – naïve, résumé déjà vu, crème brûlée\n", "Windows-1252 text"},
        {"UTF-16", std::string("\xff\xfeH\0i\0\r\0\n\0", 10), "", "UTF-16 text"},
    };
    TempDir d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = import_text(d, c.bytes, {});
        if (*c.text == '\0') {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, c.text);
        }
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

TEST(HostCodePages, RealFilesOfOtherCodePagesAreGuessed) {
    const struct {
        const char* file;
        const char* said;  // empty: taken as 437 without a word
        const char* shows;
    } cases[] = {
        {"README.RUS", "taken as code page 866", "DOS4GW совместимый расширитель ДОС, бета версия 0.50."},
        {"SUOMI850.TXT", "taken as code page 850", "Não há configurações além destas"},
        {"FILE_ID.DIZ", "", "----==========≡≡≡≡≡==========----"},
        {"HISTORY.TXT", "", "\xe2\x94"},
        {"FASTOPEN.TXT", "", "\xe2\x94"},
        {"ANSI.DOC", "", "ANSI"},
        {"PROHST.HLP", "", ""},
    };
    for (const auto& c : cases) {
        const RunResult r = run_program({"import", data_file(c.file).string(), "-o", "-", "--format", "text"});
        EXPECT_EQ(r.status, 0) << c.file << r.err;
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << c.file;
        if (*c.said != '\0') {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << c.file << r.err;
        } else {
            EXPECT_EQ(r.err.find("code page"), std::string::npos) << c.file << r.err;
        }
    }
}

// The module reads the file's name in the ANSI page of the pair it was set
// to: a name that page cannot spell goes over as a short link, one it can
// goes over as it is. Neither reaches another file, or none.
TEST(HostCodePages, NamesReachTheFileUnderEveryPair) {
    TempDir d;
    for (const char* name : {"caf\xC3\xA9.txt", "\xD0\xBF\xD1\x80\xD0\xB8.txt", "\xCE\xB1.txt"}) {
        write_file(d / name, "ok\r\n");
        for (const char* codePage : {"437", "850", "852", "866", "737", "862"}) {
            const RunResult r =
                run_program({"import", (d / name).string(), "-o", "-", "--format", "text", "--codepage", codePage});
            EXPECT_EQ(r.status, 0) << name << " " << codePage << ": " << r.err;
            EXPECT_EQ(r.out, "ok\n") << name << " " << codePage;
        }
    }
}

}  // namespace
}  // namespace ptx::host::test
