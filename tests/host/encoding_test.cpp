// What the host makes of a file's bytes before and beside the filter: the
// guess of its encoding and UTF-8 cut between tokens. (The pairing of the
// filter's text with the file's own bytes: original_text_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "code_pages.h"
#include "encoding/code_page_guess.h"
#include "encoding/code_page_lookup.h"
#include "plain_code_page_guess.h"
#include "plaintx.h"
#include "utf8_ansi.h"
#include "writers/output_buffer.h"
#include "writers/token_writer.h"

namespace ptx::host {
namespace {

// UTF-8 text in a code page, through its table.
std::string encode(uint16_t codePage, const std::string& utf8) {
    const UnicodeTable& page = *code_page_unicode(codePage);
    std::string out;
    for (char32_t cp : ptx::cp::decode_utf8_lossy(utf8)) {
        int byte = -1;
        for (int b = 0; b < 256 && byte < 0; ++b) {
            if (page[b] == cp) byte = b;
        }
        EXPECT_GE(byte, 0) << "U+" << std::hex << static_cast<unsigned>(cp) << " not in " << std::dec << codePage;
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

uint16_t guessed(const std::string& bytes) {
    return guess_code_page({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, true).codePage;
}

TEST(HostCodePageGuess, ReadsTheLanguageOfTheText) {
    const std::string box = "┌──────────────┐\r\n│ FILE MANAGER │\r\n└──────────────┘\r\n";
    const struct {
        const char* what;
        uint16_t codePage;  // the file's
        std::string text;   // UTF-8
        uint16_t guess;
    } cases[] = {
        {"box drawing", 437, box + "Press any key to continue.\r\n", 437},
        {"accents in English", 437, "The caf\xc3\xa9 na\xc3\xafve r\xc3\xa9sum\xc3\xa9 - M\xc3\xbcller's f\xc3\xbc" "r.\r\n", 437},
        {"German with boxes", 437, box + "Drücken Sie eine Taste, um fortzufahren; Größe und Länge.\r\n", 437},
        {"Russian", 866, "Программа читает весь файл в память, прежде чем начать работу. Нажмите любую клавишу.\r\n", 866},
        {"Russian with boxes", 866, box + "Программа читает весь файл в память, прежде чем начать работу.\r\n", 866},
        {"Greek", 737, "Το πρόγραμμα διαβάζει ολόκληρο το αρχείο στη μνήμη πριν ξεκινήσει.\r\n", 737},
        {"Hebrew", 862, "התוכנית קוראת את כל הקובץ לזיכרון לפני שהיא מתחילה לעבוד.\r\n", 862},
        {"Polish", 852,
         "Program wczytuje cały plik do pamięci, zanim zacznie pracę. Większy plik wymaga więc\r\n"
         "więcej pamięci. Naciśnij dowolny klawisz, aby kontynuować, lub Esc, aby wrócić do menu.\r\n"
         "Żółć, źdźbło i gęślą jaźń: wszystkie znaki są na swoich miejscach.\r\n",
         852},
        {"Turkish", 857,
         "Program başlamadan önce dosyanın tamamını belleğe okur. Daha büyük bir dosya bu yüzden\r\n"
         "daha fazla bellek ister. Devam etmek için bir tuşa, ana menüye dönmek için Esc tuşuna\r\n"
         "basın. İşlem sırasında ışıklar yanıp söner; çıkış için ağ bağlantısını kesin.\r\n",
         857},
        {"Portuguese in 850", 850, "Não há configurações além destas: as opções são lidas na inicialização.\r\n", 850},
        // Too little to go on: stays 437.
        {"one letter", 866, "Files: Ж\r\n", 437},
    };
    for (const auto& c : cases) EXPECT_EQ(guessed(encode(c.codePage, c.text)), c.guess) << c.what;
}

TEST(HostCodePageGuess, TellsFilesThatAreNotDosFiles) {
    const struct {
        const char* what;
        std::string bytes;
        uint16_t guess;
    } cases[] = {
        {"ASCII", "Plain text\r\n", 437},
        {"UTF-8", "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln\r\n", kUtf8CodePage},
        {"UTF-8 box drawing", "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\r\n", kUtf8CodePage},
        {"UTF-8 mark alone", "\xef\xbb\xbfplain\r\n", kUtf8CodePage},
        {"Windows-1252", "\x93Quoted\x94 text \x96 caf\xe9, na\xefve, r\xe9sum\xe9, d\xe9j\xe0 vu, cr\xe8me br\xfbl\xe9" "e\r\n",
         1252},
        {"a 437 byte that is no UTF-8", "caf\x82 \xe2\x94\r\n", 437},
    };
    for (const auto& c : cases) EXPECT_EQ(guessed(c.bytes), c.guess) << c.what;
    EXPECT_TRUE(guess_code_page({reinterpret_cast<const uint8_t*>("\xff\xfeH\0i\0"), 6}, true).utf16);
    // A sequence that the sample's end cuts is no evidence against UTF-8.
    const std::string cut = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x94";
    EXPECT_EQ(guess_code_page({reinterpret_cast<const uint8_t*>(cut.data()), cut.size()}, false).codePage,
              kUtf8CodePage);
}

// Every 437 file among the project's own stays 437.
TEST(HostCodePageGuess, NeverMovesTheProjectsDosFilesOff437) {
    const std::filesystem::path root = PLAINTX_SOURCE_DIR;
    int files = 0;
    for (const auto& dir : {root / "tests/host/data", root / "tests/filter/corpus", root / "examples"}) {
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(".md") || name == "README.RUS" || name == "SUOMI850.TXT") continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(guessed(bytes.substr(0, kGuessSample)), 437) << name;
            ++files;
        }
    }
    EXPECT_GE(files, 8);
}

std::string described(const CodePageGuess& g) {
    return std::to_string(g.codePage) + (g.byteOrderMark ? " with its mark" : "") + (g.utf16 ? " UTF-16" : "") +
           " close " + std::to_string(g.close);
}

// The guess scores only the words and neighbours of the bytes above 127,
// skips pages that read the sample as a page before them did, and stops
// scoring a page that can no longer win: what it chooses, and so what the
// import says, is what scoring every byte under every page chooses.
TEST(HostCodePageGuess, ChoosesAsScoringEveryByteDoes) {
    std::mt19937 rng(11);
    int checked = 0;
    auto same = [&](const std::string& bytes, bool complete, const std::string& what) {
        const std::span<const uint8_t> s(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const CodePageGuess fast = guess_code_page(s, complete), plain = test::plain_code_page_guess(s, complete);
        ASSERT_TRUE(fast == plain) << what << ": " << described(fast) << ", scoring every byte " << described(plain);
        ++checked;
    };
    // Text in the languages of the pages, in every page that holds it, alone
    // and beside other text, with a few bytes changed.
    const std::string texts[] = {
        "┌──────────────┐\r\n│ FILE MANAGER │\r\n└──────────────┘\r\nPress any key to continue.\r\n",
        "Drücken Sie eine Taste, um fortzufahren; Größe und Länge. Не́т ÆØÅ æøå.\r\n",
        "Программа читает весь файл в память, прежде чем начать работу. ЖЖЖ Нажмите любую клавишу.\r\n",
        "Το πρόγραμμα διαβάζει ολόκληρο το αρχείο στη μνήμη πριν ξεκινήσει. ΑΒΓ\r\n",
        "התוכנית קוראת את כל הקובץ לזיכרון לפני שהיא מתחילה לעבוד.\r\n",
        "Żółć, źdźbło i gęślą jaźń: wszystkie znaki są na swoich miejscach. ČŠŽ ąčęėįšųūž\r\n",
        "İşlem sırasında ışıklar yanıp söner; Não há configurações além destas: ½ ≤ ≥ ≡ ░▒▓█ «»\r\n",
    };
    for (const std::string& text : texts) {
        const std::u32string chars = ptx::cp::decode_utf8_lossy(text);
        for (const uint16_t page : {437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, 1252}) {
            const UnicodeTable& t = *code_page_unicode(page);
            std::string bytes;
            for (const char32_t cp : chars) {
                const auto at = std::find(t.begin(), t.end(), cp);
                bytes.push_back(at != t.end() ? static_cast<char>(at - t.begin()) : '?');
            }
            for (int round = 0; round < 20; ++round) {
                std::string b = round % 2 ? bytes : std::string(texts[0].size() % 7, 'x') + bytes + bytes;
                for (uint32_t k = rng() % 5; k > 0; --k) b[rng() % b.size()] = static_cast<char>(0x80 + rng() % 128);
                same(b.substr(0, 1 + rng() % b.size()), round % 3 != 0, std::to_string(page) + ": " + text);
            }
        }
    }
    // Random text rich in what the scores look at: letters of either case,
    // high bytes alone, in runs and repeated, blanks and punctuation.
    for (int round = 0; round < 3000; ++round) {
        std::string b;
        const std::size_t n = 1 + rng() % (round % 10 == 0 ? 5000 : 60);
        const uint32_t highShare = rng() % 10;
        for (std::size_t i = 0; i < n; ++i) {
            const uint32_t r = rng() % 10;
            if (r < highShare) {
                b.push_back(i > 0 && rng() % 4 == 0 ? b.back() : static_cast<char>(0x80 + rng() % 128));
            } else {
                const char common[] = "aeiouAEIOUstnrSTNR \r\n.,-'0";
                b.push_back(rng() % 4 ? common[rng() % (sizeof common - 1)] : static_cast<char>(rng() % 128));
            }
        }
        same(b, rng() % 2 == 0, "random text " + std::to_string(round));
    }
    // The project's own files, whole and in pieces.
    const std::filesystem::path root = PLAINTX_SOURCE_DIR;
    for (const auto& dir : {root / "tests/host/data", root / "tests/filter/corpus", root / "examples"}) {
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            same(bytes.substr(0, kGuessSample), bytes.size() < kGuessSample, e.path().filename().string());
            for (int k = 0; k < 20 && bytes.size() > 2; ++k) {
                const std::size_t at = rng() % (bytes.size() - 1), len = 1 + rng() % 3000;
                same(bytes.substr(at, len), true, e.path().filename().string() + " at " + std::to_string(at));
            }
        }
    }
    EXPECT_GT(checked, 5000);
}

// A UTF-8 file's characters, whichever way its bytes are cut into tokens;
// bytes that are no UTF-8 each stand for U+FFFD.
TEST(HostWriters, Utf8FilesInAnyPieces) {
    const std::string bytes = "a\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80z\xff\xc3(\xe2\x94\r";
    const std::string want = "aé─😀z\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\n";
    TextEncoding utf8;
    utf8.fileCodePage = kUtf8CodePage;
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        std::string doc;
        {
            OutputBuffer out(&doc);
            const auto w = make_writer(OutputFormat::Text, out, "U.TXT", utf8);
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
            // The payload is the filter's ANSI text; the writer shows the
            // original bytes.
            const std::string ansi(bytes.size(), '?');
            const auto* a = reinterpret_cast<const uint8_t*>(ansi.data());
            w->token({IT_STRING, {a, cut}, {p, cut}});
            w->token({IT_STRING, {a + cut, bytes.size() - cut}, {p + cut, bytes.size() - cut}});
            w->finish();
            out.flush();
        }
        EXPECT_EQ(doc, want) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace ptx::host
