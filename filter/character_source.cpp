// The buffered character source: the import file's characters one at a time,
// converted from OEM to ANSI a block at a time, with one character of give
// back and a look-ahead for the line-break policy.
#include "character_source.h"

#include "block_conversion.h"
#include "byte_codes.h"
#include "wfs.h"

using namespace ptx::filter::bytes;

namespace {

constexpr uint16_t kBlockSize = 1024;

}  // namespace

int16_t getChar(ImportState* pState) { return ptx::filter::takeChar(pState); }

void ungetChar(ImportState* pState) { ptx::filter::giveBackChar(pState); }

int16_t NextTextOnlyBlock(ImportState* pState) {
    pState->fError = 0;
    // The count out-parameter starts at what the take left, so a read that
    // delivers nothing and stores nothing leaves the buffer counted empty.
    uint16_t count = static_cast<uint16_t>(pState->fileBufCnt);
    const uint16_t status = FMSeqRead(&pState->fileSpec, kBlockSize, pState->FileBuf, &count);
    pState->fError = static_cast<int16_t>(status);
    if (status != 0) {
        // The block stays used up. The count is not left below zero: a lasting
        // fault would otherwise walk it down one take at a time until it
        // wrapped and served stale bytes from past the buffer.
        pState->fileBufCnt = 0;
        return END_MARKER;
    }
    if (count > kBlockSize) count = kBlockSize;  // never trust a count past the buffer
    if (count == 0) {
        // A success that delivered nothing would have the take read again at
        // once, for ever: it is the end of the file.
        pState->fError = FM_EOF;
        pState->fileBufCnt = 0;
        return END_MARKER;
    }
    pState->fileBufCnt = static_cast<int16_t>(count);
    pState->pFileBuf = ptx::plat::near_addr(pState->FileBuf);
    ptx::filter::convertBlock(pState->FileBuf, count);
    return ptx::filter::takeChar(pState);
}

int16_t peekChar(ImportState* pState) {
    int16_t ch = ptx::filter::takeChar(pState);
    if (ch == LF) ch = ptx::filter::takeChar(pState);
    if (ch != END_MARKER) ptx::filter::giveBackChar(pState);
    return ch;
}

void RemoveSpTab(ImportState* pState) {
    int16_t ch = ptx::filter::takeChar(pState);
    while (ch == TAB || ch == SP || ch == LF) ch = ptx::filter::takeChar(pState);
    if (ch != END_MARKER) ptx::filter::giveBackChar(pState);
}
