// Lines of the reflow held together between the cut and the engine: their
// bytes one after another in a few buffers, a small record for each line,
// and room for their shapes and decisions. A batch is filled by the cut,
// measured, handed to the engine, decided, written and then reused, its
// buffers' capacity kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "reflow/layout_rules.h"
#include "reflow/line_break_decision.h"
#include "reflow/line_shape.h"

namespace ptx::host::reflow {

// What the measure reads of a line: nothing (an empty line), the bytes of
// one source as they are, the filter's or the file's, or else (the line
// mixes the two) its conversion to UTF-8.
enum class LineSource : uint8_t { Empty, Filter, File, Converted };

// (Left unwritten where it is made: the cut writes every field.)
struct LineRecord {
    uint32_t text, textSize;  // the filter's bytes, in CutLines::text
    // The file's bytes behind them, in CutLines::original, or else (same)
    // the text's own bytes.
    uint32_t original, originalSize;
    uint32_t utf8, utf8Size;  // a Converted line, in CutLines::utf8
    LineSource source;
    bool known;      // every byte of the line has the file's byte behind it
    bool same;       // and those bytes are the text's
    bool continued;  // the line goes on in the next one (too long to hold)
};

// A vector's allocator that leaves the elements it grows by unwritten
// (resize, emplace_back()), for the caller to write: what is copied in
// whole is then written once.
template <class T>
struct UnwrittenAllocator : std::allocator<T> {
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) {
            ::new (static_cast<void*>(p)) U;
        } else {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    }
};

using LineBytes = std::vector<uint8_t, UnwrittenAllocator<uint8_t>>;

// Lines as the cut leaves them: their bytes and records.
struct CutLines {
    LineBytes text, original, utf8;
    std::vector<LineRecord, UnwrittenAllocator<LineRecord>> lines;

    void clear() {
        text.clear();
        original.clear();
        utf8.clear();
        lines.clear();
    }
    std::size_t bytes() const { return text.size() + original.size() + utf8.size(); }
};

// What the writer leaves out of a line's text (the filter's bytes) around a
// joined line end, found where the line is measured: the spaces of its
// indent, and those after its text (end: where they start, 0 for a line of
// spaces alone).
struct LineTrim {
    uint32_t indent, end;
};

struct LineBatch : CutLines {
    // One a line, once measured; where threads measure, only the first
    // and the last line of each measure's (all the engine reads of them).
    std::vector<LineShape> shapes;
    std::vector<LineFacts> facts;  // one a line, once measured
    // Of each line and the next (layout_rules.h), measured with them: of
    // the lines of one measure but its last.
    std::vector<LinePairSigns> pairs;
    // Of the same line ends, the decisions presumed (presume_line_break).
    std::vector<PresumedBreak> presumed;
    std::vector<LineTrim> trims;               // one a line, once measured
    std::vector<LineBreakDecision> decisions;  // one a line, once decided
    std::size_t pushed = 0;                    // the lines handed to the engine so far
    std::size_t written = 0;                   // the lines written so far

    void clear() {
        CutLines::clear();
        pushed = 0;
        written = 0;
    }
};

}  // namespace ptx::host::reflow
