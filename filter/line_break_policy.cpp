// The line-break policy: for each CR of the file, whether the host gets the
// CR, a space or nothing. A CR that merely wraps a paragraph's line becomes a
// space (or nothing after a hyphen or a space) and takes the next line's
// indent with it; empty lines, lines before a tag and, when asked, the lines
// of tables, lists and indented text keep their line ends.
#include "filter.h"

namespace {

constexpr int16_t TAB = 9;
constexpr int16_t LF = 10;
constexpr int16_t CR = 13;
constexpr int16_t SP = 32;

}  // namespace

void KeepCR(ImportState* /*pState*/, uint8_t* lpBuf) { *lpBuf = CR; }

void ProcessCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd) {
    *bufUpd = 1;
    if (pState->bStripCR == 0) {
        KeepCR(pState, lpBuf);
        return;
    }
    const int16_t nextChar = peekChar(pState);  // consumes the LF behind the CR
    if (nextChar == '<') {
        KeepCR(pState, lpBuf);
        if (pState->bTablesLists) pState->bKeptLastCR = 1;
        pState->tabsThisLine = 0;
        return;
    }
    if (pState->bTablesLists == 0) {
        SaveOrStripCR(pState, lpBuf, bufUpd);
        return;
    }
    const bool lineKept = nextChar == SP || nextChar == TAB || nextChar == END_MARKER ||
                          pState->tabsThisLine >= 2;
    if (lineKept && pState->lastChar != CR) {
        KeepCR(pState, lpBuf);
        pState->bKeptLastCR = 1;
    } else {
        SaveOrStripCR(pState, lpBuf, bufUpd);
        pState->bKeptLastCR = 0;
    }
    pState->tabsThisLine = 0;
}

void SaveOrStripCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd) {
    const int16_t nextChar = peekChar(pState);  // a second LF goes too
    const uint8_t lastChar = pState->lastChar;
    if (lastChar == LF || lastChar == CR) {
        KeepCR(pState, lpBuf);
        return;
    }
    if (pState->bKeptLastCR == 1 && nextChar != CR) {
        KeepCR(pState, lpBuf);
        return;
    }
    if (lastChar == '-' || lastChar == SP || pState->bKeptLastCR == 1) {
        *bufUpd = 0;
    } else {
        *lpBuf = SP;
    }
    RemoveSpTab(pState);  // the next line's indent goes with the line end
}
