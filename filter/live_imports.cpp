// The table of live imports, in the module's data.
#include "live_imports.h"

#include "local_heap.h"

namespace {

struct LiveImport {
    uint16_t hState;        // 0: free entry
    int16_t carriedSpaces;  // spaces taken but not yet written
    bool blanksPending;     // a joined line's indent is still to be skipped
};

LiveImport gLiveImports[ptx::filter::kMaxLiveImports];

LiveImport* find(uint16_t hState) {
    for (auto& entry : gLiveImports) {
        if (entry.hState == hState) return &entry;
    }
    return nullptr;
}

}  // namespace

namespace ptx::filter {

bool live_imports_has_room() { return find(0) != nullptr; }

bool live_imports_add(uint16_t hState) {
    if (hState == 0 || find(hState)) return false;
    LiveImport* entry = find(0);
    if (!entry) return false;
    *entry = {hState, 0, false};
    return true;
}

void live_imports_remove(uint16_t hState) {
    if (hState == 0) return;
    if (LiveImport* entry = find(hState)) *entry = {0, 0, false};
}

ImportState* live_import_state(uint16_t hState) {
    if (hState == 0 || !find(hState)) return nullptr;
    // The heap block must still be a live block that holds a whole record
    // (the heap rounds sizes up, so it may be a little larger).
    if (LocalSize(hState) < sizeof(ImportState)) return nullptr;
    return reinterpret_cast<ImportState*>(ptx::plat::near_ptr(hState));
}

namespace {
LiveImport* findState(const ImportState* pState) {
    const uint16_t hState = ptx::plat::near_addr(pState);
    return hState == 0 ? nullptr : find(hState);
}
}  // namespace

int16_t* live_import_carried_spaces(const ImportState* pState) {
    LiveImport* entry = findState(pState);
    return entry ? &entry->carriedSpaces : nullptr;
}

bool* live_import_blanks_pending(const ImportState* pState) {
    LiveImport* entry = findState(pState);
    return entry ? &entry->blanksPending : nullptr;
}

}  // namespace ptx::filter
