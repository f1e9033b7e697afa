// The line-break decision for a CR whose look-ahead lies wholly in the
// block: the outcome ProcessCR and the text loop's bookkeeping would reach,
// read off the block's bytes without a single take. A look-ahead that would
// need the next block (or meet a read) is left to the loop.
#pragma once

#include <cstdint>

#include "byte_codes.h"
#include "loop_bookkeeping.h"

namespace ptx::filter {

// With "Remove extra carriage returns" on and a CR at src[0]: writes what the
// CR becomes at lpBuf (a CR, a space or nothing; lpBuf has room for one byte)
// and returns the position after everything the decision consumed: the CR,
// the LF behind it, a second LF, and the next line's blanks when the line is
// joined. Returns null, having changed nothing, when the decision would look
// at or past srcEnd.
inline const uint8_t* decideCrInBlock(LoopBookkeeping& b, bool tablesLists, const uint8_t* src,
                                      const uint8_t* srcEnd, uint8_t*& lpBuf) {
    using namespace bytes;
    const uint8_t* p = src + 1;
    // First look-ahead: the LF right behind the CR goes.
    if (p == srcEnd) return nullptr;
    if (*p == LF && ++p == srcEnd) return nullptr;
    const uint8_t next = *p;

    uint8_t out = CR;
    bool write = true;
    int16_t kept = b.keptLastCR;
    int16_t tabs = b.tabsThisLine;
    if (next == LT) {
        if (tablesLists) kept = 1;
        tabs = 0;
    } else {
        const bool lineKept = tablesLists && (next == SP || next == TAB || tabs >= 2) && b.lastChar != CR;
        if (lineKept) {
            kept = 1;
        } else {
            // Second look-ahead: a second LF goes too.
            uint8_t next2 = next;
            if (next == LF) {
                if (++p == srcEnd) return nullptr;
                next2 = *p;
            }
            const uint8_t last = b.lastChar;
            if (last == LF || last == CR) {
                // the CR of an empty line
            } else if (kept == 1 && next2 != CR) {
                // the line end after a kept line
            } else {
                if (last == HYPHEN || last == SP || kept == 1) write = false;
                else out = SP;
                // The next line's indent goes with the line end.
                while (p < srcEnd && (*p == TAB || *p == SP || *p == LF)) ++p;
                if (p == srcEnd) return nullptr;
            }
            if (tablesLists) kept = 0;
        }
        if (tablesLists) tabs = 0;
    }
    if (write) *lpBuf++ = out;
    b.keptLastCR = kept;
    b.tabsThisLine = tabs;
    b.lastChar = CR;
    afterNonSpace(b);
    return p;
}

}  // namespace ptx::filter
