// The buffered character source: the import file's characters one at a time,
// converted from OEM to ANSI a block at a time. The take and the give back
// are inline here for the loops that run once per character.
#pragma once

#include <cstdint>

#include "filter.h"
#include "local_heap.h"

// What a take answers when no character can be had: the last block read
// ended with a status other than 0, which fError holds. Outside the byte
// range, so that every byte value is a character.
inline constexpr int16_t END_MARKER = -1;

int16_t getChar(ImportState* pState);
// Gives back the character just taken (one deep, never the end marker).
void ungetChar(ImportState* pState);
// Reads the next block and takes its first character.
int16_t NextTextOnlyBlock(ImportState* pState);
// The next character, left in place; a single LF in front of it is consumed.
int16_t peekChar(ImportState* pState);
// Consumes spaces, TABs and LFs up to the next other character.
void RemoveSpTab(ImportState* pState);

namespace ptx::filter {

// The byte at pFileBuf. pFileBuf is a near address inside the import's own
// FileBuf, so it maps to that buffer whatever the segment's base.
inline uint8_t* fileBufCursor(ImportState* pState) {
    return ptx::plat::near_ptr(pState->pFileBuf);
}

// getChar: a decrement, a test and a byte load while the block lasts; only
// the take after the block's last byte reads the file.
inline int16_t takeChar(ImportState* pState) {
    const int16_t left = static_cast<int16_t>(pState->fileBufCnt - 1);
    pState->fileBufCnt = left;
    if (left >= 0) {
        const uint8_t ch = *fileBufCursor(pState);
        pState->pFileBuf = static_cast<uint16_t>(pState->pFileBuf + 1);
        return ch;
    }
    return NextTextOnlyBlock(pState);
}

// ungetChar.
inline void giveBackChar(ImportState* pState) {
    pState->fileBufCnt = static_cast<int16_t>(pState->fileBufCnt + 1);
    pState->pFileBuf = static_cast<uint16_t>(pState->pFileBuf - 1);
}

// True when the last read failed (not the end of the file).
inline bool readFailed(const ImportState* pState) {
    return pState->fError != 0 && pState->fError != FM_EOF;
}

}  // namespace ptx::filter
