// The line-break policy. A CR that merely wraps a paragraph's line becomes a
// space (or nothing after a hyphen or a space) and takes the next line's
// indent with it; empty lines, lines before a tag and, when asked, the lines
// of tables, lists and indented text keep their line ends.
//
// The rules, tried in this order (N: the character after the CR and its LF;
// N2: the character after a further LF):
//   rule 1  "Remove extra carriage returns" off: the CR.
//   rule 2  N is '<': the CR (and, keeping tables, the line counts as kept).
//   rule 3  keeping tables: N a space, a TAB or the end, or two tabs or more
//           on the line, and the line is not empty: the CR; the line is kept.
//   rule 4  an empty line (after a LF or a CR): the CR.
//   rule 5  the line after a kept line, N2 not a CR: the CR.
//   rule 6  after '-', a space, or a kept line: nothing; the indent goes.
//   rule 7  otherwise: a space; the indent goes.
#include "line_break_policy.h"

#include "byte_codes.h"
#include "character_source.h"

using namespace ptx::filter::bytes;

namespace {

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

// How a live import resumes a decision that a failed read interrupted; the
// specified functions decide without one.
struct Resume {
    CrMark mark;
    ptx::filter::CarriedState& carried;
};

// Whether the look-ahead nextChar failed to read and the CR went back to the
// source (only for a live import).
bool gaveBackOnFault(ImportState* pState, int16_t nextChar, const Resume* resume) {
    return resume && nextChar == END_MARKER && ptx::filter::readFailed(pState) &&
           giveBackCr(pState, resume->mark);
}

// Rules 4 to 7.
ptx::filter::CrDecision saveOrStripCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd,
                                      const Resume* resume) {
    using ptx::filter::CrDecision;
    const int16_t nextChar = peekChar(pState);  // N2: a second LF goes too
    if (gaveBackOnFault(pState, nextChar, resume)) return CrDecision::GivenBack;
    const uint8_t lastChar = pState->lastChar;
    if (lastChar == LF || lastChar == CR) {  // rule 4
        KeepCR(pState, lpBuf);
        return CrDecision::Decided;
    }
    if (pState->bKeptLastCR == 1 && nextChar != CR) {  // rule 5
        KeepCR(pState, lpBuf);
        return CrDecision::Decided;
    }
    if (lastChar == HYPHEN || lastChar == SP || pState->bKeptLastCR == 1) {  // rule 6
        *bufUpd = 0;
    } else {  // rule 7
        *lpBuf = SP;
    }
    RemoveSpTab(pState);  // the next line's indent goes with the line end
    // A read that failed among the blanks leaves the rest of them to skip
    // before anything else is taken.
    if (resume && ptx::filter::readFailed(pState)) resume->carried.blanksPending = true;
    return CrDecision::Decided;
}

// Rules 1 to 3, then the rest.
ptx::filter::CrDecision processCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd, const Resume* resume) {
    using ptx::filter::CrDecision;
    *bufUpd = 1;
    if (pState->bStripCR == 0) {  // rule 1
        KeepCR(pState, lpBuf);
        return CrDecision::Decided;
    }
    const int16_t nextChar = peekChar(pState);  // N: consumes the LF behind the CR
    if (gaveBackOnFault(pState, nextChar, resume)) return CrDecision::GivenBack;
    if (nextChar == LT) {  // rule 2
        KeepCR(pState, lpBuf);
        if (pState->bTablesLists) pState->bKeptLastCR = 1;
        pState->tabsThisLine = 0;
        return CrDecision::Decided;
    }
    if (pState->bTablesLists == 0) return saveOrStripCR(pState, lpBuf, bufUpd, resume);
    const bool lineKept = nextChar == SP || nextChar == TAB || nextChar == END_MARKER ||
                          pState->tabsThisLine >= 2;
    if (lineKept && pState->lastChar != CR) {  // rule 3
        KeepCR(pState, lpBuf);
        pState->bKeptLastCR = 1;
    } else {
        if (saveOrStripCR(pState, lpBuf, bufUpd, resume) == CrDecision::GivenBack) {
            return CrDecision::GivenBack;  // nothing decided, nothing changed
        }
        pState->bKeptLastCR = 0;
    }
    pState->tabsThisLine = 0;
    return CrDecision::Decided;
}

}  // namespace

void KeepCR(ImportState* /*pState*/, uint8_t* lpBuf) { *lpBuf = CR; }

void ProcessCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd) {
    processCR(pState, lpBuf, bufUpd, nullptr);
}

void SaveOrStripCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd) {
    saveOrStripCR(pState, lpBuf, bufUpd, nullptr);
}

namespace ptx::filter {

CrDecision processCRLive(ImportState* pState, CarriedState& carried, uint8_t* lpBuf, int16_t* bufUpd) {
    const Resume resume{markCr(pState), carried};
    return processCR(pState, lpBuf, bufUpd, &resume);
}

}  // namespace ptx::filter
