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
    PreviewBuilder(std::unique_ptr<LineEndRules> rules, std::span<const uint16_t, 256> oemToUnicode,
                   TextStream& document, std::function<void(PreviewRow&&)> sink);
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
    std::span<const uint16_t, 256> oem_;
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
};

// The document's text of a line for people: code page 1252 in UTF-8, the
// control bytes drawn as the DOS screen drew them, as the writers do.
std::string document_text_utf8(std::string_view ansi);

}  // namespace ptx::host
