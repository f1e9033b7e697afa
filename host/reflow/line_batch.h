// Lines of the reflow held together between the cut and the engine: their
// bytes one after another in a few buffers, a small record for each line,
// and room for their shapes and decisions. A batch is filled by the cut,
// measured, handed to the engine, decided, written and then reused, its
// buffers' capacity kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reflow/line_break_decision.h"
#include "reflow/line_shape.h"

namespace ptx::host::reflow {

// What the measure reads of a line: nothing (an empty line), the bytes of
// one source as they are, the filter's or the file's, or else (the line
// mixes the two) its conversion to UTF-8.
enum class LineSource : uint8_t { Empty, Filter, File, Converted };

struct LineRecord {
    uint32_t text = 0, textSize = 0;          // the filter's bytes, in LineBatch::text
    // The file's bytes behind them, in LineBatch::original, or else (same)
    // the text's own bytes.
    uint32_t original = 0, originalSize = 0;
    uint32_t utf8 = 0, utf8Size = 0;          // a Converted line, in LineBatch::utf8
    LineSource source = LineSource::Empty;
    bool known = true;       // every byte of the line has the file's byte behind it
    bool same = true;        // and those bytes are the text's
    bool continued = false;  // the line goes on in the next one (too long to hold)
};

struct LineBatch {
    std::vector<uint8_t> text, original, utf8;
    std::vector<LineRecord> lines;
    std::vector<LineShape> shapes;             // one a line, once measured
    std::vector<LineBreakDecision> decisions;  // one a line, once decided
    std::size_t pushed = 0;                    // the lines handed to the engine so far
    std::size_t written = 0;                   // the lines written so far

    void clear() {
        text.clear();
        original.clear();
        utf8.clear();
        lines.clear();
        pushed = 0;
        written = 0;
    }
    std::size_t bytes() const { return text.size() + original.size() + utf8.size(); }
};

}  // namespace ptx::host::reflow
