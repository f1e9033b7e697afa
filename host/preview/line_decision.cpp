/*
 * Turns a break kind into display text, or an empty string outside the enum.
 */
#include "preview/line_decision.h"

namespace ptx::host {

const char* break_kind_name(BreakKind kind) {
    switch (kind) {
    case BreakKind::Keep: return "kept";
    case BreakKind::Join: return "joined";
    case BreakKind::JoinNoSpace: return "joined, no space";
    }
    return "";
}

}  // namespace ptx::host
