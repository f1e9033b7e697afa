// The filter's shared records: the per-import record and the names of its
// preamble step, the dialog's selection record, and the entries of the
// preamble payloads. Each unit declares its own functions in its own header.
#pragma once

#include <cstdint>

#include "plaintx.h"
#include "wfs.h"

#pragma pack(push, 1)
struct ImportState {
    FileSpec fileSpec;
    uint8_t lastChar;
    int16_t bTwoSpaces;
    int16_t bThreeSpaces;
    int16_t fError;
    int16_t doInit;  // a PreambleStep
    int16_t bStripCR;
    int16_t bTablesLists;
    int16_t bMonoSpace;
    int16_t bSpacesWithTab;
    int16_t bKeptLastCR;
    int16_t tabsThisLine;
    int16_t nbrSpaces;
    int16_t fileBufCnt;
    uint16_t pFileBuf;  // near address of the next byte of FileBuf
    uint8_t FileBuf[1024];
};

struct ImportSelect {
    int16_t StripCR;
    int16_t TablesLists;
    int16_t Monospace;
    int16_t SpacesWithTab;
    int16_t NbrSpaces;
};

struct TabStopEntry {
    uint16_t position;  // twips
    uint8_t attr1;
    uint8_t attr2;
};

struct FaceNameEntry {
    char name[64];
    uint8_t charset;
    uint8_t family;
    uint16_t fontid;
    uint32_t reserved;
};
#pragma pack(pop)

static_assert(sizeof(ImportState) == 1187, "ImportState has no gaps");
static_assert(sizeof(ImportSelect) == 10);
static_assert(sizeof(TabStopEntry) == 4);
static_assert(sizeof(FaceNameEntry) == 72);

// The values of ImportState::doInit: which preamble token the next call
// sends. OK in the dialog arms the ruler; each token sent moves one step on,
// and text follows once nothing is pending.
enum PreambleStep : int16_t {
    kNoPreamblePending = 0,
    kTabRulerNext = 1,
    kFaceNameTableNext = 2,  // only with monospacing
    kFaceNext = 3,
};

using _IMPTOKEN_T = uint16_t;  // a value of enum _IMPTOKEN
