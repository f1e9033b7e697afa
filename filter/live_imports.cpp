// The table of live imports, in the module's data.
#include "live_imports.h"

#include "local_heap.h"

namespace {

struct Entry {
    uint16_t hState;  // 0: free entry
    ptx::filter::CarriedState carried;
};

Entry gLiveImports[ptx::filter::kMaxLiveImports];

Entry* find(uint16_t hState) {
    for (auto& entry : gLiveImports) {
        if (entry.hState == hState) return &entry;
    }
    return nullptr;
}

}  // namespace

namespace ptx::filter {

bool liveImportsHaveRoom() { return find(0) != nullptr; }

bool addLiveImport(uint16_t hState) {
    if (hState == 0 || find(hState)) return false;
    Entry* entry = find(0);
    if (!entry) return false;
    *entry = {hState, {}};
    return true;
}

void removeLiveImport(uint16_t hState) {
    if (hState == 0) return;
    if (Entry* entry = find(hState)) *entry = {0, {}};
}

LiveImport findLiveImport(uint16_t hState) {
    Entry* entry = hState == 0 ? nullptr : find(hState);
    // The heap block must still be a live block that holds a whole record
    // (the heap rounds sizes up, so it may be a little larger).
    if (!entry || LocalSize(hState) < sizeof(ImportState)) return {nullptr, nullptr};
    return {reinterpret_cast<ImportState*>(ptx::plat::near_ptr(hState)), &entry->carried};
}

}  // namespace ptx::filter
