// The text token builder: fills the host's buffer with the converted text of
// one call, turning runs of spaces into tabs when asked, handing every CR to
// the line-break policy and never cutting a short tag in two at the end of
// the buffer.
#include "text_token_builder.h"

#include <cstdint>

#include "byte_codes.h"
#include "character_source.h"
#include "error_token.h"
#include "line_break_policy.h"
#include "local_heap.h"
#include "plain_runs.h"
#include "wfs.h"

using namespace ptx::filter::bytes;

namespace {

using ptx::filter::kTagReach;
constexpr uint16_t kTagWindow = 31;

}  // namespace

void SpacesToTab(ImportState* pState, int16_t* nbrSpaces, uint8_t* lpBuf, uint8_t* lpEnd,
                 int16_t* bufUpd) {
    *bufUpd = 0;
    if (pState->nbrSpaces <= *nbrSpaces) {
        *lpBuf = TAB;
        *bufUpd = 1;
        *nbrSpaces = 0;
        pState->tabsThisLine = static_cast<int16_t>(pState->tabsThisLine + 1);
        return;
    }
    while (*nbrSpaces > 0 && lpBuf < lpEnd) {
        *lpBuf++ = SP;
        *bufUpd = static_cast<int16_t>(*bufUpd + 1);
        *nbrSpaces = static_cast<int16_t>(*nbrSpaces - 1);
    }
}

uint16_t CheckBufTag(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    // The window is what lies in FileBuf after the '<', taken or not, up to the
    // end of FileBuf: the tag is judged on the raw bytes of this block only.
    const uint8_t* const from = ptx::filter::fileBufCursor(pState);
    const uint8_t* const bufEnd = pState->FileBuf + sizeof pState->FileBuf;
    uint16_t count = kTagWindow;
    if (from >= bufEnd) count = 0;
    else if (bufEnd - from < count) count = static_cast<uint16_t>(bufEnd - from);
    uint8_t tagArray[kTagWindow] = {};
    LMEMCPY(tagArray, from, count);
    for (uint16_t ii = 0; ii < count; ++ii) {
        if (tagArray[ii] == GT) return lpBuf + ii + 1 < lpEnd ? 0 : 1;
    }
    return 0;
}

namespace ptx::filter {

_IMPTOKEN_T textImportLoop(ImportState* pState, CarriedState& carried, uint8_t* lpBuffer, uint16_t bufSize) {
    uint8_t* lpBuf = lpBuffer;
    uint8_t* const lpEnd = lpBuffer + bufSize - 1;
    // The spaces that an earlier call could not write come first.
    int16_t nbrSpaces = carried.nbrSpaces;
    int16_t bufUpd = 0;
    bool metEnd = false;
    // Set when a read fault leaves something to finish before any further
    // character may be taken: the call ends there.
    bool heldByFault = false;

    // The indent of a joined line that a failed read left half skipped goes
    // first; while the read keeps failing nothing else is taken.
    if (carried.blanksPending) {
        RemoveSpTab(pState);
        if (readFailed(pState)) heldByFault = true;
        else carried.blanksPending = false;
    }

    while (lpBuf < lpEnd && !heldByFault) {
        if (nbrSpaces == 0 && pState->fileBufCnt > 0) {
            lpBuf = copyPlainRun(pState, lpBuf, lpEnd);
            if (lpBuf >= lpEnd) break;
        }
        const int16_t currCh = takeChar(pState);
        if (currCh == END_MARKER) {
            metEnd = true;
            break;
        }
        if (nbrSpaces > 0 && currCh != SP) {
            SpacesToTab(pState, &nbrSpaces, lpBuf, lpEnd, &bufUpd);
            lpBuf += bufUpd;
            if (lpBuf >= lpEnd) {
                giveBackChar(pState);  // taken again by the next call
                break;
            }
        }
        switch (currCh) {
        case TAB:
            if (pState->bTablesLists && pState->lastChar != TAB && pState->lastChar != CR &&
                pState->lastChar != LF) {
                pState->tabsThisLine = static_cast<int16_t>(pState->tabsThisLine + 1);
            }
            *lpBuf++ = TAB;
            break;
        case LF:
            break;
        case CR:
            if (processCRLive(pState, carried, lpBuf, &bufUpd) == CrDecision::GivenBack) {
                // Neither handled nor recorded here: the next call takes it.
                heldByFault = true;
                continue;
            }
            lpBuf += bufUpd;
            // The CR is handled; blanks after it that a fault kept wait.
            if (carried.blanksPending) heldByFault = true;
            break;
        case SP:
            if (pState->bSpacesWithTab) {
                // The count stops at its largest value instead of wrapping:
                // a run that long is one tab like any run past the threshold.
                if (nbrSpaces < INT16_MAX) ++nbrSpaces;
            } else {
                *lpBuf++ = SP;
                if (pState->lastChar == SP && pState->bThreeSpaces == 0) {
                    if (pState->bTwoSpaces == 1) pState->bThreeSpaces = 1;
                    else pState->bTwoSpaces = 1;
                }
            }
            break;
        case LT:
            if (lpEnd - lpBuf <= kTagReach && CheckBufTag(pState, lpBuf, lpEnd) == 1) {
                // Close the token before the tag; the next call begins with it.
                *lpBuf = 0;
                lpBuf = lpEnd;
                giveBackChar(pState);
            } else {
                *lpBuf++ = LT;
            }
            break;
        default:
            *lpBuf++ = static_cast<uint8_t>(currCh);
            break;
        }
        pState->lastChar = static_cast<uint8_t>(currCh);
        if (pState->bTwoSpaces == 1 && currCh != SP) pState->bTwoSpaces = 0;
        if (pState->bThreeSpaces == 1 && currCh != SP) {
            pState->bThreeSpaces = 0;
            pState->tabsThisLine = static_cast<int16_t>(pState->tabsThisLine + 1);
        }
    }

    // Spaces at the end of the file reach the last token. A run that a failed
    // read interrupted is no run at the end of the file: it is carried to the
    // call that reads on, so a passing fault changes no tab.
    if (metEnd && nbrSpaces > 0 && !readFailed(pState)) {
        SpacesToTab(pState, &nbrSpaces, lpBuf, lpEnd, &bufUpd);
        lpBuf += bufUpd;
    }
    carried.nbrSpaces = nbrSpaces;

    if (lpBuf > lpBuffer) {
        *lpBuf = 0;
        return IT_STRING;
    }
    if (readFailed(pState)) return errorToken(lpBuffer, bufSize, static_cast<uint16_t>(pState->fError));
    return IT_END_OF_FILE;
}

}  // namespace ptx::filter
