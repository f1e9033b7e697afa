// The documents as real programs read them: LibreOffice and pandoc read the
// RTF back to the paragraphs and characters of the text output, and
// Chromium renders the monospaced HTML with its tabs every 8 columns. Each check
// is skipped, saying so, when its program is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

#include "support/shell_commands.h"
#include "program_runner.h"

namespace ptx::host::test {
namespace {

using ptx::test::capture;
using ptx::test::installed;
using ptx::test::shell_quote;

namespace fs = std::filesystem;

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// A file with every kind of character the writers treat apart (code page 437).
const std::string kSpecial =
    "Caf\x82 {braces} back\\slash \xe1 \x9c\r\n"
    "\x07 bullet\tTab\x1b[1m \x15 \x14\r\n"
    "\x0cNew page\r\n"
    "indented   three   spaces\r\n"
    "end\r\n\x1a\x1a";

struct Fixture {
    std::string name;
    fs::path path;
};

std::vector<Fixture> fixtures(const TempDir& d) {
    write_file(d / "SPECIAL.TXT", kSpecial);
    std::vector<Fixture> f = {{"SPECIAL", d / "SPECIAL.TXT"}};
    for (const char* name : {"HISTORY.TXT", "ANSI.DOC", "PROHST.HLP", "FASTOPEN.TXT", "README.RUS", "FILE_ID.DIZ"}) {
        f.push_back({fs::path(name).stem().string(), data_file(name)});
    }
    return f;
}

// Imports every fixture to RTF and to text with the same options.
void import_all(const TempDir& d, const std::vector<Fixture>& all) {
    for (const auto& f : all) {
        for (const char* ext : {".rtf", ".txt"}) {
            const RunResult r = run_program(
                {"import", f.path.string(), "-o", (d / (f.name + ext)).string(), "--strip-cr", "--keep-tables"});
            ASSERT_EQ(r.status, 0) << f.name << r.err;
        }
    }
}

TEST(HostReaders, LibreOfficeReadsTheRtfBack) {
    if (!installed("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/deps.sh --test installs it";
    TempDir d;
    const auto all = fixtures(d);
    import_all(d, all);
    std::string files;
    for (const auto& f : all) files += " " + shell_quote((d / (f.name + ".rtf")).string());
    const std::string cmd = "HOME=" + shell_quote((d / "home").string()) +
                            " soffice --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " +
                            shell_quote((d / "lo").string()) + files + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const auto& f : all) {
        std::string lo = read_file(d / "lo" / (f.name + ".txt"));
        if (lo.rfind("\xef\xbb\xbf", 0) == 0) lo.erase(0, 3);
        lo = replace_all(lo, "\r\n", "\n");
        // LibreOffice keeps runs of blanks by putting U+2006 between them.
        lo = replace_all(lo, "\xe2\x80\x86", "");
        // A page break is no character: at a paragraph's start it vanishes,
        // inside one it splits the paragraph.
        std::string ours = read_file(d / (f.name + ".txt"));
        ours = replace_all(ours, "\n\f", "\n");
        if (ours.rfind('\f', 0) == 0) ours.erase(0, 1);
        ours = replace_all(ours, "\f", "\n");
        EXPECT_EQ(lo, ours) << f.name;
    }
}

// Paragraphs with blanks collapsed, empty ones dropped.
std::vector<std::string> paragraphs(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string p;
        bool blank = false;
        for (char c : line) {
            if (c == ' ' || c == '\t' || c == '\f') {
                blank = true;
                continue;
            }
            if (blank && !p.empty()) p += ' ';
            blank = false;
            p += c;
        }
        if (!p.empty()) out.push_back(p);
    }
    return out;
}

TEST(HostReaders, PandocReadsTheRtfBack) {
    if (!installed("pandoc")) GTEST_SKIP() << "pandoc is not installed; scripts/deps.sh --test installs it";
    TempDir d;
    const auto all = fixtures(d);
    import_all(d, all);
    for (const auto& f : all) {
        const std::string plain =
            capture("pandoc -f rtf -t plain --wrap=none " + shell_quote((d / (f.name + ".rtf")).string()));
        // pandoc ignores page breaks, so text on both sides of one joins.
        std::string ours = replace_all(read_file(d / (f.name + ".txt")), "\n\f", "\n");
        ours = replace_all(ours, "\f", "");
        EXPECT_EQ(paragraphs(plain), paragraphs(ours)) << f.name;
    }
}

struct Word {
    double x, y;
    std::string text;
};

// The words of a page by line, top to bottom, each line left to right:
// pdftotext may list a line's last word after the next line.
std::vector<std::vector<Word>> pdf_lines(const std::string& bbox) {
    std::vector<Word> words;
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it) {
        words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    }
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        const long ay = std::lround(a.y), by = std::lround(b.y);
        return ay != by ? ay < by : a.x < b.x;
    });
    std::vector<std::vector<Word>> lines;
    for (const Word& w : words) {
        if (lines.empty() || std::fabs(w.y - lines.back().front().y) > 1.0) lines.emplace_back();
        lines.back().push_back(w);
    }
    return lines;
}

TEST(HostReaders, ChromiumRendersTheHtmlWithItsTabStops) {
    if (!installed("chromium") || !installed("pdftotext")) {
        GTEST_SKIP() << "chromium or pdftotext (poppler-utils) is not installed; scripts/deps.sh --test installs them";
    }
    TempDir d;
    write_file(d / "TABLE.TXT",
               "Name\tSize\tDate\r\nA\t1\t1990\r\nLonger name\t22222\t1991\r\nCaf\x82 \x07 <b>&amp;\r\n");
    const RunResult r = run_program({"import", (d / "TABLE.TXT").string(), "-o", (d / "table.html").string(),
                                     "--strip-cr", "--keep-tables", "--mono"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cmd = std::string("chromium --headless --disable-gpu ") + (geteuid() == 0 ? "--no-sandbox " : "") +
                            "--no-first-run --disable-background-networking --disable-component-update "
                            "--disable-sync --user-data-dir=" + shell_quote((d / "profile").string()) +
                            " --no-pdf-header-footer --print-to-pdf=" + shell_quote((d / "table.pdf").string()) +
                            " " + shell_quote("file://" + (d / "table.html").string()) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto lines = pdf_lines(capture("pdftotext -bbox " + shell_quote((d / "table.pdf").string()) + " -"));
    const std::vector<std::vector<std::string>> expected = {
        {"Name", "Size", "Date"}, {"A", "1", "1990"}, {"Longer", "name", "22222", "1991"}, {"Caf\xc3\xa9", "\xe2\x80\xa2", "&lt;b&gt;&amp;amp;"}};
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> words;
        for (const auto& w : lines[i]) words.push_back(w.text);
        EXPECT_EQ(words, expected[i]) << "line " << i;
    }
    // Monospaced, every word after a tab starts on a stop every 8 columns
    // (8 cells of 6 points in Courier 10) from the margin, as on a DOS
    // screen, whatever stood before it.
    const double margin = lines[0][0].x;
    for (const auto& [line, word] : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}, {2, 3}}) {
        const double stops = (lines[line][word].x - margin) / 48.0;
        EXPECT_NEAR(stops, std::round(stops), 0.02) << lines[line][word].text;
        EXPECT_GE(std::round(stops), 1.0);
    }
}

// A reflowed page sets a box drawn on the screen in a fixed-pitch face: the
// bars stand at the same x on every row, however wide the letters between
// them would be in the page's proportional face.
const std::string kBoxFile =
    "Two computers talk over a serial line; the one that asks is the client, and\r\n"
    "the one that answers is the server, as the figure below shows in a box.\r\n"
    "\r\n"
    "    \xda\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc2\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xbf\r\n"
    "    \xb3 iiii     \xb3 WWWW     \xb3\r\n"
    "    \xb3 WWWW     \xb3 iiii     \xb3\r\n"
    "    \xc0\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc1\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xd9\r\n"
    "\r\n"
    "After the figure the text goes on in the page's own face, as it did above.\r\n";

// The x of each word of the box's two rows of cells (those starting with a bar).
void expect_box_columns(const std::string& bbox, const std::string& reader) {
    const std::string bar = "\xe2\x94\x82";
    std::vector<std::vector<Word>> rows;
    for (const auto& line : pdf_lines(bbox)) {
        if (!line.empty() && line.front().text == bar) rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 2u) << reader;
    ASSERT_EQ(rows[0].size(), 5u) << reader;
    ASSERT_EQ(rows[1].size(), 5u) << reader;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(rows[0][i].x, rows[1][i].x, 0.5) << reader << ": word " << i << " " << rows[0][i].text;
    }
}

TEST(HostReaders, LibreOfficeKeepsTheColumnsOfAReflowedBox) {
    if (!installed("soffice") || !installed("pdftotext")) {
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed; scripts/deps.sh --test installs them";
    }
    TempDir d;
    write_file(d / "BOX.TXT", kBoxFile);
    const RunResult r = run_program({"import", (d / "BOX.TXT").string(), "-o", (d / "box.rtf").string(), "--reflow"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cmd = "HOME=" + shell_quote((d / "home").string()) + " soffice --headless --convert-to pdf --outdir " +
                            shell_quote(d.path().string()) + " " + shell_quote((d / "box.rtf").string()) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    expect_box_columns(capture("pdftotext -bbox " + shell_quote((d / "box.pdf").string()) + " -"), "LibreOffice");
}

TEST(HostReaders, ChromiumKeepsTheColumnsOfAReflowedBox) {
    if (!installed("chromium") || !installed("pdftotext")) {
        GTEST_SKIP() << "chromium or pdftotext (poppler-utils) is not installed; scripts/deps.sh --test installs them";
    }
    TempDir d;
    write_file(d / "BOX.TXT", kBoxFile);
    const RunResult r = run_program({"import", (d / "BOX.TXT").string(), "-o", (d / "box.html").string(), "--reflow"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cmd = std::string("chromium --headless --disable-gpu ") + (geteuid() == 0 ? "--no-sandbox " : "") +
                            "--no-first-run --disable-background-networking --disable-component-update "
                            "--disable-sync --user-data-dir=" + shell_quote((d / "profile").string()) +
                            " --no-pdf-header-footer --print-to-pdf=" + shell_quote((d / "box.pdf").string()) +
                            " " + shell_quote("file://" + (d / "box.html").string()) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    expect_box_columns(capture("pdftotext -bbox " + shell_quote((d / "box.pdf").string()) + " -"), "Chromium");
}

}  // namespace
}  // namespace ptx::host::test
