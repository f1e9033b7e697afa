// The document preamble, one token per call before any text: a tab ruler with
// a stop every half inch and, for monospaced import, a face-name table with
// Courier and the face token that selects it.
#include "document_preamble.h"

#include "wfs.h"

const FaceNameEntry psFaceTable[1] = {
    {"Courier", 0 /* ANSI_CHARSET */, 0x30 /* FF_MODERN */, 0, 0},
};

namespace {

constexpr uint16_t kTabStops = 20;
constexpr uint16_t kTwipsPerInch = 1440;

void putWord(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

_IMPTOKEN_T SendDocTokens(ImportState* pState, uint8_t* lpBuf) {
    switch (pState->doInit) {
    case kTabRulerNext: {
        putWord(lpBuf, kTabStops);
        uint8_t* lpTabStop = lpBuf + 2;
        for (uint16_t tabIndex = 0; tabIndex < kTabStops; ++tabIndex) {
            const int t = 5 * tabIndex + 5;  // tenths of an inch
            const int whole = t / 10;
            const int fraction = t % 10;
            auto position = static_cast<uint16_t>(static_cast<long>(whole * double{kTwipsPerInch}));
            if (static_cast<float>(fraction) > 0.0f) position = static_cast<uint16_t>(position + 720);
            putWord(lpTabStop, position);
            lpTabStop[2] = 0;  // attr1
            lpTabStop[3] = 0;  // attr2
            lpTabStop += sizeof(TabStopEntry);
        }
        pState->doInit = pState->bMonoSpace ? kFaceNameTableNext : kNoPreamblePending;
        return IT_TAB_RULER;
    }
    case kFaceNameTableNext:
        putWord(lpBuf, 1);
        LMEMCPY(lpBuf + 2, psFaceTable, sizeof psFaceTable);
        pState->doInit = kFaceNext;
        return IT_FACE_NAME_TABLE;
    default:  // kFaceNext
        putWord(lpBuf, 0);
        pState->doInit = kNoPreamblePending;
        return IT_FACE;
    }
}
