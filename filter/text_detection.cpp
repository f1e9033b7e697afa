// Text-file detection: the first block of at most 100 bytes, converted to
// ANSI, must be at least 80 per cent text bytes. The block stays in FileBuf
// as the start of the text.
#include "text_detection.h"

#include "code_page.h"
#include "local_heap.h"
#include "wfs.h"

const int16_t special[9] = {9, 10, 13, 5, 6, 26, 25, 4, 27};

namespace {
constexpr uint16_t kFirstBlock = 100;
}

int16_t SpecialChar(int16_t ss) {
    const int16_t nbrEntries = 9;
    for (int16_t i = 0; i < nbrEntries; ++i) {
        if (special[i] == ss) return 1;
    }
    return 0;
}

uint16_t CheckIfAscii(ImportState* pState) {
    uint16_t n = 0;
    const uint16_t status = FMSeqRead(&pState->fileSpec, kFirstBlock, pState->FileBuf, &n);
    if (status != 0) return status;
    if (n > kFirstBlock) n = kFirstBlock;
    pState->fileBufCnt = static_cast<int16_t>(n);
    // The record was zero-filled and this is the first read into it, so a zero
    // byte follows the block at the latest.
    OemToAnsi(reinterpret_cast<const char*>(pState->FileBuf),
              reinterpret_cast<char*>(pState->FileBuf));
    int16_t ascii = 0;
    for (uint16_t i = 0; i < n; ++i) {
        const auto ss = static_cast<int16_t>(pState->FileBuf[i]);
        if ((ss >= 32 && ss <= 127) || ss >= 160 || SpecialChar(ss)) ++ascii;
    }
    const auto limit = static_cast<int16_t>((n << 3) / 10);
    if (limit > ascii) return PTX_NOT_TEXT;
    pState->pFileBuf = ptx::plat::near_addr(pState->FileBuf);
    return 0;
}
