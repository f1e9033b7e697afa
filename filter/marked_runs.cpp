// The pass under the options that look at the text, by kernel: the
// byte-at-a-time instance here, the active kernel's own where it has one.
#include "marked_runs.h"

#include <array>
#include <cstddef>

#include "marked_pass.h"
#include "scan_kernels.h"

namespace ptx::filter {
namespace {

template <bool judgeCR, bool counted, bool spaceTabs>
uint8_t* markedNarrow(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    return marked::markedPass<marked::Marks<judgeCR, counted, spaceTabs>, marked::NarrowScan>(pState, lpBuf,
                                                                                                lpEnd);
}

// Indexed as markedPassIndex numbers the option sets.
constexpr std::array<MarkedPass, 8> kNarrow = {
    markedNarrow<false, false, false>, markedNarrow<true, false, false>, markedNarrow<false, true, false>,
    markedNarrow<true, true, false>,   markedNarrow<false, false, true>, markedNarrow<true, false, true>,
    markedNarrow<false, true, true>,   markedNarrow<true, true, true>,
};

}  // namespace

std::size_t markedPassIndex(const ImportState* pState) {
    return (pState->bStripCR ? 1u : 0u) + (pState->bTablesLists ? 2u : 0u) + (pState->bSpacesWithTab ? 4u : 0u);
}

uint8_t* copyMarkedRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    const MarkedPass* const wide = activeScanKernel().copyMarked;
    if (wide) return wide[markedPassIndex(pState)](pState, lpBuf, lpEnd);
    return kNarrow[markedPassIndex(pState)](pState, lpBuf, lpEnd);
}

}  // namespace ptx::filter
