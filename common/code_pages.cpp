// Lookup over the generated code-page lists.
#include "code_pages.h"

namespace ptx::cp {

std::span<const CodePage> code_pages() { return {kCodePages, kCodePageCount}; }

std::span<const OemAnsiPair> oem_ansi_pairs() { return {kOemAnsiPairs, kOemAnsiPairCount}; }

// A linear search that returns a pointer into the static list, so the caller frees nothing.
const CodePage* find_code_page(unsigned number) {
    for (const CodePage& page : code_pages()) {
        if (page.number == number) return &page;
    }
    return nullptr;
}

const OemAnsiPair* find_oem_ansi_pair(unsigned oem, unsigned ansi) {
    for (const OemAnsiPair& pair : oem_ansi_pairs()) {
        if (pair.oem == oem && pair.ansi == ansi) return &pair;
    }
    return nullptr;
}

const OemAnsiPair* oem_ansi_pair_for(unsigned oem) {
    for (const OemAnsiPair& pair : oem_ansi_pairs()) {
        // The second test passes over the identity pair, so asking for 1252 gives nullptr although
        // the list holds it.
        if (pair.oem == oem && pair.oem != pair.ansi) return &pair;
    }
    return nullptr;
}

// Relies on the generated list opening with the 437 and 1252 pair; another order would change the
// default.
const OemAnsiPair& default_oem_ansi_pair() { return kOemAnsiPairs[0]; }

}  // namespace ptx::cp
