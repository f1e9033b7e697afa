// The preview page as Chromium draws it: the screen's 80 columns of equal
// width in the VGA font, each line's screen, line-end mark and document text
// on one level, the rows meeting with no gap (so box drawing joins up), and
// a mark for every line end. Skipped, saying so, without Chromium.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <sstream>

#include "support/shell_commands.h"
#include "program_runner.h"

namespace ptx::host::test {
namespace {

using ptx::test::capture;
using ptx::test::installed;
using ptx::test::shell_quote;

bool unifont_installed() {
    return std::system("fc-list : family 2>/dev/null | grep -qx Unifont") == 0;
}

// Appended to a copy of the page: once the fonts are in, it writes where
// each row's parts were drawn into the page, for --dump-dom to print.
constexpr const char* kMeasure = R"js(<script>
document.fonts.ready.then(() => {
  const lines = [];
  for (const row of document.querySelectorAll('main .row')) {
    const pre = row.querySelector('.dos'), mark = row.querySelector('.mark'), doc = row.querySelector('.doc');
    const p = pre.getBoundingClientRect(), m = mark.getBoundingClientRect(), d = doc.getBoundingClientRect();
    let cells = 0, minW = 0, maxW = 0, drift = 0;
    const t = pre.firstChild;
    if (t && t.nodeType === 3) {
      const text = t.data.split('\n')[0];
      const r = document.createRange();
      minW = 1e9;
      for (let i = 0; i < text.length; i++) {
        r.setStart(t, i); r.setEnd(t, i + 1);
        const b = r.getBoundingClientRect();
        minW = Math.min(minW, b.width); maxW = Math.max(maxW, b.width);
        drift = Math.max(drift, Math.abs(b.left - p.left - i * (p.width / 80)));
        cells++;
      }
    }
    lines.push(['row', row.id, p.left, p.top, p.width, p.height, m.left, m.top, d.left, d.top, cells, minW, maxW,
                drift, row.dataset.kind || 'end', mark.textContent.trim().length].join(' '));
  }
  const out = document.createElement('pre');
  out.id = 'measure';
  out.textContent = lines.join('\n');
  document.body.appendChild(out);
});
</script>)js";

struct Drawn {
    std::string id, kind;
    double left, top, width, height, markLeft, markTop, docLeft, docTop;
    int cells;
    double minCell, maxCell, drift;
    int markText;
};

std::vector<Drawn> measure(const TempDir& d, const std::string& page) {
    std::string html = read_file(d / page);
    const auto end = html.rfind("</body>");
    html.insert(end, kMeasure);
    write_file(d / "measured.html", html);
    const std::string cmd = std::string("chromium --headless --disable-gpu ") + (geteuid() == 0 ? "--no-sandbox " : "") +
                            "--no-first-run --disable-background-networking --disable-component-update "
                            "--disable-sync --user-data-dir=" + shell_quote((d / "profile").string()) +
                            " --window-size=1600,1000 --virtual-time-budget=10000 --dump-dom " +
                            shell_quote("file://" + (d / "measured.html").string()) + " 2>/dev/null";
    std::istringstream dom(capture(cmd));
    std::vector<Drawn> rows;
    for (std::string line; std::getline(dom, line);) {
        const auto at = line.find("row L");
        if (at == std::string::npos) continue;
        std::istringstream in(line.substr(at + 4));
        Drawn r{};
        in >> r.id >> r.left >> r.top >> r.width >> r.height >> r.markLeft >> r.markTop >> r.docLeft >> r.docTop >>
            r.cells >> r.minCell >> r.maxCell >> r.drift >> r.kind >> r.markText;
        if (in) rows.push_back(r);
    }
    return rows;
}

TEST(PreviewBrowser, ChromiumDrawsTheScreenBesideTheDocumentLineForLine) {
    if (!installed("chromium")) GTEST_SKIP() << "chromium is not installed; scripts/deps.sh --test installs it";
    TempDir d;
    // A DOS history file with box drawing, bullets and a line longer than
    // the screen is wide.
    const RunResult r = run_program({"preview", data_file("HISTORY.TXT").string(), "-o", (d / "p.html").string(),
                                     "--strip-cr"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Drawn> rows = measure(d, "p.html");
    ASSERT_EQ(rows.size(), 96u) << "the page did not render, or not every row";

    std::map<std::string, int> kinds;
    bool wrapped = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Drawn& row = rows[i];
        SCOPED_TRACE(row.id);
        ++kinds[row.kind];
        EXPECT_NEAR(row.left, rows[0].left, 0.5);  // one screen column for all lines
        if (row.cells > 0) {
            // 80 columns of equal width: every character cell as wide as
            // the others, each where its column is.
            EXPECT_NEAR(row.minCell, row.maxCell, 0.01);
            EXPECT_NEAR(row.width, 80 * row.minCell, 0.5);
            EXPECT_LT(row.drift, 0.5);
        }
        // Screen, mark and document text of a line start on one level, in
        // that order from left to right.
        EXPECT_NEAR(row.markTop, row.top, 0.5);
        EXPECT_NEAR(row.docTop, row.top, 0.5);
        EXPECT_GE(row.markLeft, row.left + row.width - 0.5);
        EXPECT_GT(row.docLeft, row.markLeft);
        EXPECT_GT(row.markText, 3);  // a symbol and the rule's name
        // The rows meet: box drawing runs on from one line to the next.
        if (i + 1 < rows.size()) {
            EXPECT_NEAR(rows[i + 1].top, row.top + row.height, 0.5);
        }
        if (row.height > rows[0].height * 1.5) wrapped = true;
    }
    EXPECT_TRUE(wrapped) << "the line longer than 80 columns takes two screen rows";
    EXPECT_EQ(kinds["keep"], 23);
    EXPECT_EQ(kinds["join"], 71);
    EXPECT_EQ(kinds["join-no-space"], 2);
    if (unifont_installed()) {
        // GNU Unifont draws the VGA's 8x16 cells.
        EXPECT_NEAR(rows[1].minCell, 8.0, 0.01);
        EXPECT_NEAR(rows[1].height, 16.0, 0.01);
        EXPECT_NEAR(rows[0].width, 640.0, 0.5);
    }
}

}  // namespace
}  // namespace ptx::host::test
