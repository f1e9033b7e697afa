// One page of a preview: the file's lines as a DOS screen showed them beside
// the document's text of each line, and between them what became of each
// line end and the rule that decided it. Pure: rows in, HTML out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "preview/dos_screen.h"
#include "preview/line_decision.h"

namespace ptx::host {

struct PreviewRow {
    uint64_t line = 0;  // 1 for the file's first line
    ScreenLine screen;
    std::string document;  // UTF-8
    bool documentCut = false;
    std::optional<LineDecision> decision;  // none: the file ends without a line end
    bool shaded = false;  // the document's paragraphs are shaded in turn
};

struct PageLinks {
    std::string first, previous, next, last;  // relative addresses; empty: none
};

// The same file under other options, for moving between them.
struct PreviewAlternative {
    std::string label;  // the options, e.g. "--strip-cr"
    std::string href;   // the page of the same lines under them
};

struct PreviewPage {
    std::string fileName;  // UTF-8, as the user named it
    std::string options;   // what the document was made with, e.g. "--strip-cr --keep-tables"
    std::string codePage;  // of the screen, e.g. "437"
    bool monospace = false;  // the document is in Courier
    std::size_t number = 1, count = 1;
    PageLinks links;
    std::vector<PreviewAlternative> alternatives;  // the one whose label is options is this page
};

// One option set of a comparison, with what its document made of the file.
struct CompareEntry {
    std::string label;  // the options
    std::string href;   // its first page
    uint64_t lines = 0;
    uint64_t kinds[3] = {};  // by BreakKind
    uint64_t unexplained = 0;
    std::size_t pages = 1;
};

// The page that leads to the previews of one file under several option sets.
std::string render_compare_index(const std::string& fileName, std::span<const CompareEntry> entries);

std::string render_preview_page(const PreviewPage& page, std::span<const PreviewRow> rows);

// Where page n of a preview written to `first` goes: first itself for page
// 1, else its name with -n before the extension ("a/p.html" -> "a/p-2.html").
std::string preview_page_path(const std::string& first, std::size_t n);

}  // namespace ptx::host
