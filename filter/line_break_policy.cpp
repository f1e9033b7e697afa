// The line-break policy: for each CR of the file, whether the host gets the
// CR, a space or nothing. A CR that merely wraps a paragraph's line becomes a
// space (or nothing after a hyphen or a space) and takes the next line's
// indent with it; empty lines, lines before a tag and, when asked, the lines
// of tables, lists and indented text keep their line ends.
#include "filter.h"
#include "line_break_policy.h"
#include "live_imports.h"

namespace {

constexpr int16_t TAB = 9;
constexpr int16_t LF = 10;
constexpr int16_t CR = 13;
constexpr int16_t SP = 32;

// Where the CR lies, to give it back when its decision meets a failed read.
struct CrMark {
    uint16_t afterCr;  // pFileBuf just after the CR was taken
    uint32_t filePos;  // the file position then: unchanged while the block is
};

CrMark markCr(const ImportState* pState) { return {pState->pFileBuf, pState->fileSpec.filePos}; }

// Gives back the CR and everything taken after it. Only while the block that
// holds the CR is still the one in FileBuf, which a failed read leaves as it
// was; returns false otherwise.
bool giveBackCr(ImportState* pState, const CrMark& mark) {
    if (pState->fileSpec.filePos != mark.filePos) return false;
    const auto taken = static_cast<uint16_t>(pState->pFileBuf - mark.afterCr + 1);
    const int16_t left = pState->fileBufCnt > 0 ? pState->fileBufCnt : 0;
    pState->pFileBuf = static_cast<uint16_t>(mark.afterCr - 1);
    pState->fileBufCnt = static_cast<int16_t>(left + taken);
    return true;
}

// SaveOrStripCR, which gives the CR back (through mark, when there is one)
// rather than decide it on a look-ahead that failed to read.
void saveOrStripCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd, const CrMark* mark) {
    const int16_t nextChar = peekChar(pState);  // a second LF goes too
    if (nextChar == END_MARKER && ptx::filter::readFailed(pState) && mark && giveBackCr(pState, *mark)) {
        *bufUpd = ptx::filter::kCrUndecided;
        return;
    }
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
    // A read that failed among the blanks leaves the rest of them to skip
    // before anything else is taken.
    if (ptx::filter::readFailed(pState)) {
        if (bool* resume = ptx::filter::live_import_blanks_pending(pState)) *resume = true;
    }
}

}  // namespace

void KeepCR(ImportState* /*pState*/, uint8_t* lpBuf) { *lpBuf = CR; }

void ProcessCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd) {
    *bufUpd = 1;
    if (pState->bStripCR == 0) {
        KeepCR(pState, lpBuf);
        return;
    }
    const CrMark mark = markCr(pState);
    const int16_t nextChar = peekChar(pState);  // consumes the LF behind the CR
    // A look-ahead that failed to read is no end of the file: the CR waits for
    // the text that follows it.
    if (nextChar == END_MARKER && ptx::filter::readFailed(pState) && giveBackCr(pState, mark)) {
        *bufUpd = ptx::filter::kCrUndecided;
        return;
    }
    if (nextChar == '<') {
        KeepCR(pState, lpBuf);
        if (pState->bTablesLists) pState->bKeptLastCR = 1;
        pState->tabsThisLine = 0;
        return;
    }
    if (pState->bTablesLists == 0) {
        saveOrStripCR(pState, lpBuf, bufUpd, &mark);
        return;
    }
    const bool lineKept = nextChar == SP || nextChar == TAB || nextChar == END_MARKER ||
                          pState->tabsThisLine >= 2;
    if (lineKept && pState->lastChar != CR) {
        KeepCR(pState, lpBuf);
        pState->bKeptLastCR = 1;
    } else {
        saveOrStripCR(pState, lpBuf, bufUpd, &mark);
        if (*bufUpd == ptx::filter::kCrUndecided) return;  // nothing decided, nothing changed
        pState->bKeptLastCR = 0;
    }
    pState->tabsThisLine = 0;
}

void SaveOrStripCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd) {
    saveOrStripCR(pState, lpBuf, bufUpd, nullptr);
}
