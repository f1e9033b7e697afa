// The plaintx filter: per-import record, dialog selection record, preamble
// payload entries, and the internal operations of the text conversion.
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
    int16_t doInit;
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

using _IMPTOKEN_T = uint16_t;  // a value of enum _IMPTOKEN

inline constexpr int16_t END_MARKER = -1;  // outside the byte range

// Entry points (exported under their upper-case names).
int16_t GetFilterInfo(int16_t hostVersion, char* lpIni, uint16_t* lphPrefMem, uint16_t* lphFileTypes);
void GetFilterPref(uint16_t hHostInst, uint16_t hHostWnd, uint16_t hPrefMem, uint16_t wFlags);
uint16_t OpenTextImport(const FileSpec* lpFileSpec, uint16_t* lppState, uint16_t* lpbTextOnly,
                        uint16_t hPrefMem);
uint16_t GetTextImportToken(uint16_t pState, uint8_t* lpBuffer, uint16_t bufSize);
uint16_t CloseTextImport(uint16_t pState);
int16_t DispDialog(uint16_t hDlg, uint16_t message, uint16_t wParam, int32_t lParam);
uint16_t HEAPINIT();

// Character source.
int16_t getChar(ImportState* pState);
void ungetChar(ImportState* pState);
int16_t NextTextOnlyBlock(ImportState* pState);
int16_t peekChar(ImportState* pState);
void RemoveSpTab(ImportState* pState);

// Text token builder and line-break policy.
_IMPTOKEN_T TextImportLoop(ImportState* pState, uint8_t* lpBuffer, uint16_t bufSize);
void SpacesToTab(ImportState* pState, int16_t* nbrSpaces, uint8_t* lpBuf, uint8_t* lpEnd, int16_t* bufUpd);
uint16_t CheckBufTag(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd);
void ProcessCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd);
void SaveOrStripCR(ImportState* pState, uint8_t* lpBuf, int16_t* bufUpd);
void KeepCR(ImportState* pState, uint8_t* lpBuf);

// Preamble and text detection.
_IMPTOKEN_T SendDocTokens(ImportState* pState, uint8_t* lpBuf);
uint16_t CheckIfAscii(ImportState* pState);
int16_t SpecialChar(int16_t ss);

// Options dialog.
int16_t SetupDialog(ImportState* pState);
void InitGlobals(ImportSelect* pSelect);
uint16_t CheckNbrSpaces(uint16_t hDlg, uint16_t nbrSpaces);
