// The take of the character source, inline for the loops that run once per
// character. Everything else of the source lives in character_source.cpp.
#pragma once

#include <cstdint>

#include "filter.h"
#include "local_heap.h"

namespace ptx::filter {

// The byte at pFileBuf. pFileBuf is a near address inside the import's own
// FileBuf, so it maps to that buffer whatever the segment's base.
inline uint8_t* fileBufCursor(ImportState* pState) {
    return ptx::plat::near_ptr(pState->pFileBuf);
}

// Takes the next character: a decrement, a test and a byte load while the
// block lasts; only the take after the block's last byte reads the file.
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

// Gives back the character just taken (one deep, never the end marker).
inline void giveBackChar(ImportState* pState) {
    pState->fileBufCnt = static_cast<int16_t>(pState->fileBufCnt + 1);
    pState->pFileBuf = static_cast<uint16_t>(pState->pFileBuf - 1);
}

}  // namespace ptx::filter
