// The imports this module has handed out and not yet closed. A handle from a
// host is used only when it is listed here and its heap block is exactly an
// ImportState, so a stale, closed or invented handle never reaches memory.
// Each entry also keeps the spaces a call could not write out, so the next
// call of the same import writes them first, and whether a read fault cut
// short the skipping of a joined line's indent.
#pragma once

#include <cstdint>

#include "filter.h"

namespace ptx::filter {

// More entries than the local heap can hold ImportStates, so the heap stays
// the limit on how many imports may be open.
inline constexpr int kMaxLiveImports = 16;

bool live_imports_has_room();
// Lists hState as a live import with nothing carried. False when full.
bool live_imports_add(uint16_t hState);
void live_imports_remove(uint16_t hState);
// The state of a live import, or null when hState is not one.
ImportState* live_import_state(uint16_t hState);
// The carried-space count of the import whose state is pState, or null when
// pState is not a live import (its pending spaces then last one call only).
int16_t* live_import_carried_spaces(const ImportState* pState);
// Whether the blanks after a joined line end are still to be skipped (a read
// failed among them), or null when pState is not a live import.
bool* live_import_blanks_pending(const ImportState* pState);

}  // namespace ptx::filter
