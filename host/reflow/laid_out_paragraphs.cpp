/*
 * Sorts the rules into those whose layout is content and the rest, then uses that on the line ends
 * around a line to choose Fixed or Flowing.
 */
#include "reflow/laid_out_paragraphs.h"

namespace ptx::host::reflow {

bool layout_is_content(Rule rule) {
    switch (rule) {
    case Rule::BoxArt:
    case Rule::RuleLine:
    case Rule::Underline:  // the heading and its rule, one as long as the other
    case Rule::Table:
    case Rule::Code:
    case Rule::FileList:
    case Rule::KeyValue:
        return true;
    case Rule::EndOfFile:
    case Rule::BlankLine:
    case Rule::FormFeed:
    case Rule::LongLine:
    case Rule::HyphenSplit:
    case Rule::ListItem:
    case Rule::SameStart:
    case Rule::Heading:
    case Rule::Centred:
    case Rule::FirstLineIndent:
    case Rule::Outdent:
    case Rule::ShortLine:
    case Rule::WordWouldFit:
    case Rule::Wrapped:
        return false;
    }
    // The switch has no default, so compilers can warn when a new Rule is not sorted.
    return false;
}

ParagraphLayout paragraph_layout(LineBreakDecision before, LineBreakDecision after) {
    const bool kept = after.kind == LineBreak::Keep && after.rule != Rule::LongLine;
    if (!kept) return ParagraphLayout::Flowing;
    // One side is enough: a table's last row, Keep/Table before and Keep/BlankLine after, is
    // Fixed. `after` is known to be kept here, so only `before` has its kind checked.
    const bool laidOut = (before.kind == LineBreak::Keep && layout_is_content(before.rule)) || layout_is_content(after.rule);
    return laidOut ? ParagraphLayout::Fixed : ParagraphLayout::Flowing;
}

}  // namespace ptx::host::reflow
