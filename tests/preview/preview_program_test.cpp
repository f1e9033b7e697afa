// plaintx preview run as a user runs it: every line end of real and random
// files explained by a rule under every option set, long files in pages,
// and failures that leave no page behind.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>

#include "program_runner.h"

namespace ptx::host::test {
namespace {

namespace fs = std::filesystem;

// Every set must be one the program accepts: --keep-tables is refused without --strip-cr, and
// --spaces must be greater than 2. The last set takes the reflow's decisions instead of the
// filter's.
const std::vector<std::vector<std::string>> kOptionSets = {
    {}, {"--strip-cr"}, {"--strip-cr", "--keep-tables"}, {"--strip-cr", "--keep-tables", "--spaces", "3"},
    {"--strip-cr", "--spaces", "5", "--mono"}, {"--reflow"},
};

// --force is passed because the callers write the same page path again for each option set;
// without it the second run would stop with the message that the page exists.
RunResult preview(const fs::path& input, const fs::path& page, std::vector<std::string> options) {
    std::vector<std::string> args = {"preview", input.string(), "-o", page.string(), "--force"};
    args.insert(args.end(), options.begin(), options.end());
    return run_program(args);
}

// Matches do not overlap, as the search goes on behind each hit: "aa" is found once in "aaa". The
// text looked for must not be empty, or the position would never move on and the loop would not
// end.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// DOS text of many shapes: paragraphs, indents, tables with tabs and
// spaces, rules, hyphens, tags, empty and blank lines, lone CRs and LFs,
// zero bytes and box drawing.
std::string random_file(std::mt19937& rng) {
    // CR LF is listed three times so that it is drawn more often than a lone CR or LF. The zero
    // byte needs the count constructor, since a plain literal would end at the zero and give an
    // empty piece.
    static const std::vector<std::string> pieces = {
        "word", "Word", " ", "  ", "   ", "    ", "\t", "\t\t", "-", "\xC4\xC4\xC4", "\xB3", "<b>", "<",
        "\r\n", "\r\n", "\r\n", "\r\n\r\n", "\r", "\n", std::string(1, '\0'), "\x07", "\xDA\xBF", ".",
    };
    std::string s;
    // Between 50 and 449 pieces, so a file can be shorter or longer than the filter's first block
    // of 100 bytes.
    const std::size_t n = 50 + rng() % 400;
    for (std::size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    return s;
}

// Runs each file under each option set and compares the number of decisions on the page with the
// number of line ends in the file, which catches a line end lost or counted twice. A rule that
// fails to explain the document shows up as "not known" on the error output or as the k-unknown
// class in the page.
TEST(PreviewProgram, EveryLineEndOfRealAndRandomFilesHasItsRule) {
    TempDir d;
    std::vector<fs::path> files;
    for (const char* name : {"HISTORY.TXT", "PROHST.HLP", "ANSI.DOC", "FASTOPEN.TXT"}) files.push_back(data_file(name));
    // The seed is fixed, so a failure named by its file, such as R12.TXT, comes back on the next
    // run.
    std::mt19937 rng(2026);
    for (int i = 0; i < 30; ++i) {
        files.push_back(d / ("R" + std::to_string(i) + ".TXT"));
        write_file(files.back(), "Text " + random_file(rng));
    }
    for (const auto& f : files) {
        const std::string bytes = read_file(f);
        for (const auto& options : kOptionSets) {
            const RunResult r = preview(f, d / "p.html", options);
            // A fatal check, because the page read below would otherwise be missing or left over
            // from the option set before.
            ASSERT_EQ(r.status, 0) << f << " " << r.err;
            EXPECT_EQ(r.err.find("not known"), std::string::npos) << f << ": " << r.err;
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << f << ": " << r.err;
            const std::string page = read_file(d / "p.html");
            // One decision a line end: a CR, or in a file with Unix line
            // ends (read with CR LF line ends) an LF.
            const bool unix = count(bytes, "\r") == 0;
            // As soon as the file holds one CR, only CRs count: "a\r\nb\nc\r" has two line ends,
            // and its lone LF is part of the second line.
            EXPECT_EQ(count(page, "data-kind=\""), count(bytes, unix ? "\n" : "\r")) << f;
            EXPECT_EQ(count(page, "k-unknown\""), 0u) << f;
        }
    }
}

// Undoes the page's escaping. The order of the table matters: &amp; comes last, so that an escaped
// "&amp;lt;" turns into the text "&lt;" and is not taken a second time for "<". For the same
// reason each search resumes behind the character just put in.
std::string unescape(std::string s) {
    const std::vector<std::pair<std::string, std::string>> entities = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    }
    return s;
}

// Blanks in runs, none at the ends: the page shows each line's text without
// the blanks that end it.
std::string squeezed(const std::string& s) {
    // Both sides of the comparison go through this, so differences in blanks alone do not count.
    // "a \t b  " becomes "a b": the first blank is written as a space, the two after it are
    // dropped, and the space left at the end is taken off.
    std::string out;
    for (char c : s) {
        const bool blank = c == ' ' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The page's document side read back into paragraphs, as the line-end
// marks join its rows.
std::vector<std::string> page_paragraphs(const std::string& page) {
    // Group 2 is the kind of line end and group 3 the document text. The data-kind part is
    // optional because a last line without a line end carries none; its kind is then empty. [\s\S]
    // is used since a dot does not match a line break, and the lazy repeats keep a match from
    // running on into later rows.
    static const std::regex row(R"re(<div class="row" id="L\d+"( data-kind="([a-z-]+)")?[\s\S]*?<div class="doc[^"]*">([\s\S]*?)</div></div>)re");
    std::vector<std::string> paragraphs;
    std::string current;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
        // The row's text goes in before its kind is looked at, as the mark describes the end of
        // this row and not its start.
        current += unescape((*it)[3].str());
        const std::string kind = (*it)[2].str();
        if (kind == "join") {
            current += ' ';
        } else if (kind != "join-no-space") {
            // Reached for "keep" and for a row without a kind, so both the kept line end and the
            // end of the file close a paragraph. An empty kept line gives an empty paragraph,
            // which has its counterpart in an empty line of the imported text.
            paragraphs.push_back(squeezed(current));
            current.clear();
        }
    }
    // A file whose last line end is joined closes no paragraph in the loop, so its text is still
    // held here.
    if (!current.empty()) paragraphs.push_back(squeezed(current));
    return paragraphs;
}

// What the page shows on its right is the document import writes: read
// back paragraph by paragraph, the two are the same, under every option set.
TEST(PreviewProgram, TheDocumentSideIsTheDocumentImportWrites) {
    TempDir d;
    for (const char* name : {"HISTORY.TXT", "FASTOPEN.TXT", "ANSI.DOC"}) {
        for (const auto& options : std::vector<std::vector<std::string>>{
                 {}, {"--strip-cr"}, {"--strip-cr", "--keep-tables"}, {"--strip-cr", "--spaces", "4"}, {"--reflow"}}) {
            SCOPED_TRACE(std::string(name) + " " + (options.empty() ? "" : options.front()) +
                         (options.size() > 1 ? " " + options[1] : ""));
            ASSERT_EQ(preview(data_file(name), d / "p.html", options).status, 0);
            // The same options go to import, with the document written to standard output as text,
            // so the two commands differ only in what they produce.
            std::vector<std::string> args = {"import", data_file(name).string(), "-o", "-", "--format", "text"};
            args.insert(args.end(), options.begin(), options.end());
            const RunResult text = run_program(args);
            ASSERT_EQ(text.status, 0) << text.err;
            std::vector<std::string> imported;
            std::istringstream in(text.out);
            // In the text output one line is one paragraph, which is why it can be set against
            // page_paragraphs entry by entry.
            for (std::string line; std::getline(in, line);) imported.push_back(squeezed(line));
            std::vector<std::string> shown = page_paragraphs(read_file(d / "p.html"));
            while (!shown.empty() && shown.back().empty()) shown.pop_back();
            while (!imported.empty() && imported.back().empty()) imported.pop_back();
            // Empty paragraphs at the end are dropped from both lists first. The sizes must then
            // agree before the loop, which indexes imported by the length of shown.
            ASSERT_EQ(shown.size(), imported.size());
            for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], imported[i]) << "paragraph " << i;
        }
    }
}

TEST(PreviewProgram, UnixLineEndsAreLineEndsUnlessAskedOtherwise) {
    TempDir d;
    // Four LFs give four rows: "one", "two" and "three" end by rule 7 and the empty line by rule
    // 4. The last LF ends "three" and starts no fifth row.
    write_file(d / "UNIX.TXT", "one\ntwo\n\nthree\n");
    RunResult r = run_program({"preview", (d / "UNIX.TXT").string(), "-o", (d / "u.html").string(), "--strip-cr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(read_file(d / "u.html"), "data-rule=\"rule 7: wrapped line\""), 3u);
    EXPECT_EQ(count(read_file(d / "u.html"), "data-rule=\"rule 4: empty line\""), 1u);
    EXPECT_EQ(count(read_file(d / "u.html"), "<div class=\"row\""), 4u);
    // Read as they are, the LFs end no line, and as the file has no CR either, all of it is a
    // single row. The message about LF alone tells the user why.
    r = run_program({"preview", (d / "UNIX.TXT").string(), "-o", (d / "u.html").string(), "--strip-cr", "--force",
                     "--line-ends", "as-is"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("LF alone"), std::string::npos) << r.err;
    EXPECT_EQ(count(read_file(d / "u.html"), "<div class=\"row\""), 1u);
}

// The screen shows the file's code page, the document its characters.
TEST(PreviewProgram, TheScreenAndTheDocumentShowTheFilesCodePage) {
    TempDir d;
    // "Привет, мир" and a box in code page 866.
    write_file(d / "RUS.TXT", "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0 \xDA\xC4\xBF\r\n");
    const RunResult r = run_program({"preview", (d / "RUS.TXT").string(), "-o", (d / "r.html").string(),
                                     "--codepage", "866", "--strip-cr"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = read_file(d / "r.html");
    const std::string text = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80 "
                             "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90";
    EXPECT_EQ(count(page, text), 2u) << page;  // on the screen and in the document
    EXPECT_NE(page.find("code page 866"), std::string::npos);
}

TEST(PreviewProgram, ALongFileIsWrittenInLinkedPages) {
    TempDir d;
    std::string file;
    for (int i = 1; i <= 2500; ++i) file += "Line " + std::to_string(i) + " of a long file\r\n";
    write_file(d / "LONG.TXT", file);
    // 2500 lines at 1000 a page make pages of 1000, 1000 and 500 rows, and no fourth page.
    const RunResult r = run_program({"preview", (d / "LONG.TXT").string(), "-o", (d / "long.html").string(),
                                     "--strip-cr", "--lines-per-page", "1000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("2500 lines"), std::string::npos) << r.err;
    const std::string p1 = read_file(d / "long.html"), p2 = read_file(d / "long-2.html"), p3 = read_file(d / "long-3.html");
    EXPECT_FALSE(fs::exists(d / "long-4.html"));
    EXPECT_EQ(count(p1, "<div class=\"row\""), 1000u);
    EXPECT_EQ(count(p2, "<div class=\"row\""), 1000u);
    EXPECT_EQ(count(p3, "<div class=\"row\""), 500u);
    // Line numbers run through the whole file and do not start again on each page.
    EXPECT_NE(p2.find("id=\"L1001\""), std::string::npos);
    // The first page keeps the name given with -o, so the link back from page 2 has no number in
    // it.
    EXPECT_NE(p2.find("rel=\"prev\" href=\"long.html\""), std::string::npos);
    EXPECT_NE(p2.find("rel=\"next\" href=\"long-3.html\""), std::string::npos);
    EXPECT_NE(p1.find("rel=\"last\" href=\"long-3.html\""), std::string::npos);
    EXPECT_EQ(p3.find("rel=\"next\""), std::string::npos);
    EXPECT_NE(p3.find("page 3 of 3"), std::string::npos);
}

TEST(PreviewProgram, CompareShowsEachOptionSetAndLeadsFromOneToTheOther) {
    TempDir d;
    std::string file;
    for (int i = 1; i <= 30; ++i) file += "Line " + std::to_string(i) + " of a paragraph\r\n";
    write_file(d / "C.TXT", file);
    // At 20 lines a page the 30 lines make two pages for each option set, of 20 and 10 rows. The
    // name given with -o becomes the index, and the sets go beside it as c.as-is.html,
    // c.as-is-2.html and so on.
    const RunResult r = run_program({"preview", (d / "C.TXT").string(), "-o", (d / "c.html").string(), "--compare",
                                     "--lines-per-page", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string index = read_file(d / "c.html");
    for (const char* slug : {"as-is", "strip-cr", "keep-tables", "reflow"}) {
        SCOPED_TRACE(slug);
        const std::string page1 = std::string("c.") + slug + ".html", page2 = std::string("c.") + slug + "-2.html";
        EXPECT_NE(index.find("href=\"" + page1 + "\""), std::string::npos);
        ASSERT_TRUE(fs::exists(d / page1));
        const std::string second = read_file(d / page2);
        EXPECT_EQ(count(second, "<div class=\"row\""), 10u);
        // The second page leads to the second pages of the others.
        for (const char* other : {"as-is", "strip-cr", "keep-tables", "reflow"}) {
            if (std::string(other) != slug) {
                EXPECT_NE(second.find(std::string("href=\"c.") + other + "-2.html\""), std::string::npos) << other;
            }
        }
    }
    // No line is empty, indented or ends in a hyphen, so each of the 20 line ends on a first page
    // falls under one rule: rule 1 without conversion, rule 7 with --strip-cr.
    EXPECT_EQ(count(read_file(d / "c.as-is.html"), "data-rule=\"rule 1: as is\""), 20u);
    EXPECT_EQ(count(read_file(d / "c.strip-cr.html"), "data-rule=\"rule 7: wrapped line\""), 20u);
    EXPECT_EQ(count(r.err, "30 lines"), 4u) << r.err;
}

TEST(PreviewProgram, FailuresSayWhyAndWriteNoPage) {
    TempDir d;
    write_file(d / "A.TXT", "one\r\ntwo\r\n");
    write_file(d / "old.html", "old");
    // The status is 1 when a file or path is at fault and 2 when the options are. The page is the
    // one that must not appear, or, for old.html, the one that must keep its content.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
        fs::path page;
    };
    const std::vector<Case> cases = {
        {{(d / "MISSING.TXT").string(), "-o", (d / "m.html").string()}, 1, "file not found", d / "m.html"},
        {{(d / "A.TXT").string(), "-o", (d / "k.html").string(), "--keep-tables"}, 2, "--keep-tables needs --strip-cr", d / "k.html"},
        {{(d / "A.TXT").string(), "-o", (d / "s.html").string(), "--spaces", "2"}, 2, "greater than 2", d / "s.html"},
        {{d.path().string(), "-o", (d / "dir.html").string()}, 1, "is a directory", d / "dir.html"},
        {{(d / "A.TXT").string(), "-o", (d / "old.html").string()}, 1, "exists (use --force", d / "old.html"},
        // One page of a comparison in the way: none of the others is written.
        {{(d / "A.TXT").string(), "-o", (d / "old.html").string(), "--compare"}, 1, "exists (use --force", d / "old.as-is.html"},
        {{(d / "A.TXT").string(), "-o", (d / "c.html").string(), "--compare"}, 1, "c.reflow.html exists", d / "c.as-is.html"},
    };
    // Written after the table but before the first run, which is early enough as the cases hold
    // only paths. It blocks a single page of the last comparison, and c.as-is.html must be absent
    // even so.
    write_file(d / "c.reflow.html", "old");
    for (const auto& c : cases) {
        std::vector<std::string> args = {"preview"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_program(args);
        EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Checked after every case, so an index page written by a refused comparison is noticed
        // too.
        EXPECT_FALSE(fs::exists(d / "c.html"));
        if (c.page.filename() == "old.html") {
            EXPECT_EQ(read_file(c.page), "old");
        } else {
            EXPECT_FALSE(fs::exists(c.page)) << c.page;
        }
    }
    // Nothing half written is left beside the pages.
    for (const auto& e : fs::directory_iterator(d.path())) {
        // A file whose name starts with a dot counts as an unfinished page here.
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
    }
}

}  // namespace
}  // namespace ptx::host::test
