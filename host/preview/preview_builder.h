// The rows of a preview, from the file's bytes, the document's text and the
// rules that name each line end's fate, streaming: rows go to the sink as
// soon as their line end is decided, so memory stays bounded whatever the
// size of the file.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "encoding/code_page_lookup.h"
#include "preview/break_alignment.h"
#include "preview/filter_break_model.h"
#include "preview/preview_page.h"
#include "preview/raw_lines.h"

namespace ptx::host {

// What decided each line end, fed the file's bytes as the splitter is.
class LineEndRules {
public:
    virtual ~LineEndRules() = default;
    virtual void feed(std::span<const uint8_t> bytes, std::vector<LineDecision>* out) = 0;
    virtual void finish(std::vector<LineDecision>* out) = 0;
};

std::unique_ptr<LineEndRules> filter_line_end_rules(const FilterChoice& choice);

// The host's reflow, which decides each line end from the layout of the
// lines around it. fileCharacters: the file's code page, as the reflow
// reads it; utf8File: the file's bytes are UTF-8.
std::unique_ptr<LineEndRules> reflow_line_end_rules(std::span<const char32_t, 256> fileCharacters, bool utf8File);

// What the document shows for the text of a line.
struct DocumentCharacters {
    enum class From {
        FileBytes,  // the file's own characters, in its code page (glyph-exact documents)
        Utf8File,   // the file's bytes are UTF-8
        Ansi,       // the filter's ANSI text as it is
    };
    From from = From::FileBytes;
    const UnicodeTable* file = nullptr;  // the file's code page
    const UnicodeTable* ansi = nullptr;  // the filter's ANSI code page
};

struct PreviewSetup {
    const UnicodeTable* screen = nullptr;  // the DOS screen's code page
    DocumentCharacters document;
    // The rules decide the line ends themselves (the host's reflow, over a
    // document with every line end kept), rather than name the filter's.
    bool rulesDecide = false;
};

// How much of one line a row shows: the rest of a longer line is cut.
inline constexpr std::size_t kShownScreenRows = 25;
inline constexpr std::size_t kShownBytes = 4 * kShownScreenRows * kDosColumns;

struct PreviewCounts {
    uint64_t lines = 0;
    uint64_t kinds[3] = {};  // by BreakKind
    uint64_t unexplained = 0;
};

class PreviewBuilder {
public:
    PreviewBuilder(std::unique_ptr<LineEndRules> rules, const PreviewSetup& setup, TextStream& document,
                   std::function<void(PreviewRow&&)> sink);
    void feed(std::span<const uint8_t> fileBytes);
    void finish();
    const PreviewCounts& counts() const { return counts_; }
    // The document ended before the file's text: the rows after that point
    // have no document text.
    bool lost() const { return alignment_.lost(); }

private:
    void drain(bool atEnd);
    void emit(const RawLine& raw, const std::optional<LineDecision>& decision);

    std::unique_ptr<LineEndRules> rules_;
    PreviewSetup setup_;
    BreakAlignment alignment_;
    std::function<void(PreviewRow&&)> sink_;
    RawLineSplitter splitter_{kShownBytes};
    std::vector<RawLine> newLines_;
    std::vector<LineDecision> newDecisions_;
    std::deque<RawLine> lines_;
    std::deque<LineDecision> decisions_;
    PreviewCounts counts_;
    bool shaded_ = false;  // the document's paragraphs are shaded in turn
    bool paragraphHasText_ = false;
    bool joinedBefore_ = false;
};

// The document's text of a line for people, in UTF-8, the control bytes
// drawn as the DOS screen drew them, as the writers do. ansi: the text the
// filter gave; raw: the file's line, whose text bytes stand behind the
// filter's one for one.
std::string document_text_utf8(std::string_view ansi, std::string_view raw, const DocumentCharacters& characters);

}  // namespace ptx::host
