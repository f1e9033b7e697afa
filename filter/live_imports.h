// The imports this module has handed out and not yet closed. A handle from a
// host is used only when it is listed here and its heap block is exactly an
// ImportState, so a stale, closed or invented handle never reaches memory.
// Each keeps what its import carries from one call to the next.
#pragma once

#include <cstdint>

#include "filter.h"

namespace ptx::filter {

// What a live import carries from one call to the next beyond its
// ImportState, whose layout is fixed.
struct CarriedState {
    // Spaces taken but not yet written: the call's pending-space count,
    // carried into the next call instead of being lost with the call.
    int16_t nbrSpaces = 0;
    // A read failed among the blanks after a joined line end: the next call
    // skips the rest of them before it takes anything else.
    bool blanksPending = false;
};

struct LiveImport {
    ImportState* pState;
    CarriedState* carried;
};

// The states an import is in between two calls, as the front of each call
// tells them apart:
enum class ImportPhase {
    Preamble,  // doInit names the next preamble token (a PreambleStep)
    Text,      // the next call goes on where the last one stopped. What that
               // call left unfinished is carried (CarriedState), or lies in
               // FileBuf again: a character given back (a '<' before a tag
               // that did not fit, the character after a flushed run, a CR
               // whose decision met a failed read). After a failed read
               // fError holds its status, and the next take reads again.
    Ended,     // the end of the file was met and nothing is carried: every
               // call answers IT_END_OF_FILE
};

inline ImportPhase importPhase(const ImportState& state, const CarriedState& carried) {
    if (state.doInit != kNoPreamblePending) return ImportPhase::Preamble;
    // Spaces that met the end of the file but did not fit still go out.
    if (state.fError == FM_EOF && carried.nbrSpaces == 0) return ImportPhase::Ended;
    return ImportPhase::Text;
}

// More entries than the local heap can hold ImportStates, so the heap stays
// the limit on how many imports may be open.
inline constexpr int kMaxLiveImports = 16;

bool liveImportsHaveRoom();
// Lists hState as a live import with nothing carried. False when full.
bool addLiveImport(uint16_t hState);
void removeLiveImport(uint16_t hState);
// The state and carried state of a live import; both null when hState is
// not one.
LiveImport findLiveImport(uint16_t hState);

}  // namespace ptx::filter
