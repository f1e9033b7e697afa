// The import's spine: OpenTextImport creates the import's record, opens the
// file, checks that it is text and asks for options; GetTextImportToken
// answers one token per call; CloseTextImport ends the import. Every handle
// from the host is checked against the imports this module handed out.
#include "import_entry_points.h"

#include "document_preamble.h"
#include "error_token.h"
#include "live_imports.h"
#include "local_heap.h"
#include "options_dialog.h"
#include "text_detection.h"
#include "text_token_builder.h"
#include "wfs.h"

using ptx::filter::errorToken;

namespace {

// Releases the record of an import that did not open.
void releaseState(uint16_t hState) { LocalFree(hState); }

}  // namespace

uint16_t OpenTextImport(const FileSpec* lpFileSpec, uint16_t* lppState, uint16_t* /*lpbTextOnly*/,
                        uint16_t /*hPrefMem*/) {
    // Without a record there is nothing to open, and without a place for the
    // handle the import could never be closed.
    if (!lpFileSpec || !lppState) return FM_NO_RECORD;
    if (!ptx::filter::liveImportsHaveRoom()) return PTX_NO_MEMORY;
    const uint16_t hState = LocalAlloc(LMEM_FIXED, sizeof(ImportState));
    if (hState == 0) return PTX_NO_MEMORY;
    auto* pState = reinterpret_cast<ImportState*>(ptx::plat::near_ptr(hState));
    LMEMSET(pState, 0, sizeof(ImportState));
    *lppState = hState;  // meaningless unless the open succeeds
    LMEMCPY(&pState->fileSpec, lpFileSpec, sizeof(FileSpec));
    pState->pFileBuf = ptx::plat::near_addr(pState->FileBuf);

    uint16_t status = FMOpenFirst(&pState->fileSpec, 0, 0, 0);
    if (status != 0) {
        releaseState(hState);
        return status;
    }
    status = CheckIfAscii(pState);
    if (status != 0) {
        FMClose(&pState->fileSpec);
        releaseState(hState);
        return status;
    }
    // 1 is OK; -1, a dialog that could not be shown, leaves every option off.
    if (SetupDialog(pState) == 0) {
        FMClose(&pState->fileSpec);
        releaseState(hState);
        return PTX_CANCELLED;
    }
    // Room was checked before the dialog; should a host have opened other
    // imports from inside it and taken that room, this one cannot be served.
    if (!ptx::filter::addLiveImport(hState)) {
        FMClose(&pState->fileSpec);
        releaseState(hState);
        return PTX_NO_MEMORY;
    }
    return 0;
}

uint16_t GetTextImportToken(uint16_t hState, uint8_t* lpBuffer, uint16_t bufSize) {
    const ptx::filter::LiveImport live = ptx::filter::findLiveImport(hState);
    if (!live.pState) return errorToken(lpBuffer, bufSize, PTX_INVALID_HANDLE);
    // Preamble payloads are written whole, so the buffer must hold them.
    if (!lpBuffer || bufSize < PLAINTX_MIN_BUFFER) {
        return errorToken(lpBuffer, bufSize, PTX_BUFFER_TOO_SMALL);
    }
    switch (ptx::filter::importPhase(*live.pState, *live.carried)) {
    case ptx::filter::ImportPhase::Preamble:
        return SendDocTokens(live.pState, lpBuffer);
    case ptx::filter::ImportPhase::Ended:
        return IT_END_OF_FILE;
    case ptx::filter::ImportPhase::Text:
        break;
    }
    return ptx::filter::textImportLoop(live.pState, *live.carried, lpBuffer, bufSize);
}

uint16_t CloseTextImport(uint16_t hState) {
    ImportState* const pState = ptx::filter::findLiveImport(hState).pState;
    if (!pState) return 0;
    FMClose(&pState->fileSpec);
    ptx::filter::removeLiveImport(hState);
    LocalFree(hState);
    return 0;
}
