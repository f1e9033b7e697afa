// What the text loop carries from one character to the next besides the
// character source: the fields a fast pass keeps in registers while it runs
// and stores back, unchanged in meaning, when it hands over to the loop.
#pragma once

#include <cstdint>

#include "filter.h"

namespace ptx::filter {

struct LoopBookkeeping {
    uint8_t lastChar;
    int16_t twoSpaces;    // bTwoSpaces
    int16_t threeSpaces;  // bThreeSpaces
    int16_t tabsThisLine;
    int16_t keptLastCR;   // bKeptLastCR
};

inline LoopBookkeeping loadBookkeeping(const ImportState* pState) {
    return {pState->lastChar, pState->bTwoSpaces, pState->bThreeSpaces, pState->tabsThisLine,
            pState->bKeptLastCR};
}

inline void storeBookkeeping(ImportState* pState, const LoopBookkeeping& b) {
    pState->lastChar = b.lastChar;
    pState->bTwoSpaces = b.twoSpaces;
    pState->bThreeSpaces = b.threeSpaces;
    pState->tabsThisLine = b.tabsThisLine;
    pState->bKeptLastCR = b.keptLastCR;
}

// The loop's closing bookkeeping for a character other than a space: a run
// of three or more spaces written as spaces counts as a tab once the
// character after it has been handled.
// Without branches: after a run of spaces the flags are set as often as not,
// too often for a branch to be guessed.
inline void afterNonSpace(LoopBookkeeping& b) {
    const bool three = b.threeSpaces == 1;
    b.tabsThisLine = static_cast<int16_t>(b.tabsThisLine + (three ? 1 : 0));
    b.twoSpaces = b.twoSpaces == 1 ? int16_t{0} : b.twoSpaces;
    b.threeSpaces = three ? int16_t{0} : b.threeSpaces;
}

}  // namespace ptx::filter
