// Which paragraphs of a reflowed file were laid out on the screen: box and
// block art, drawn rules and the headings they underline, tables, code,
// file listings, aligned key-value lines. Their lines are kept as they were
// because where each character stands is what they say, so a document
// shows them in cells (token_writer.h); prose, headings, list items and
// centred titles flow.
#pragma once

#include "reflow/line_break_decision.h"
#include "writers/token_writer.h"

namespace ptx::host::reflow {

// The rule keeps a line end because the two lines' layout is their content.
bool layout_is_content(Rule rule);

// The layout of a paragraph that starts with a line between the line ends
// `before` and `after`. A laid-out paragraph is one kept line beside a line
// end kept for its layout; a paragraph the reflow joined is prose.
ParagraphLayout paragraph_layout(LineBreakDecision before, LineBreakDecision after);

}  // namespace ptx::host::reflow
