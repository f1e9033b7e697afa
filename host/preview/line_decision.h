// What became of one line end of the file in the document: the line kept as
// it was, joined to the next with a space, or joined with nothing between
// (a word split at a hyphen), and the rule that decided it.
#pragma once

#include <string>

namespace ptx::host {

enum class BreakKind { Keep, Join, JoinNoSpace };

struct LineDecision {
    BreakKind kind = BreakKind::Keep;
    std::string rule;    // a short name, e.g. "hyphen"
    std::string reason;  // a sentence for people
    // False when the rule could not be told from what the import wrote: the
    // kind is what the document shows, the rule is not known.
    bool explained = true;
};

const char* break_kind_name(BreakKind kind);  // "kept", "joined", "joined, no space"

}  // namespace ptx::host
