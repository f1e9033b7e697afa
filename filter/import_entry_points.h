// The import's three entry points: open, one token per call, close.
#pragma once

#include <cstdint>

#include "filter.h"

uint16_t OpenTextImport(const FileSpec* lpFileSpec, uint16_t* lppState, uint16_t* lpbTextOnly,
                        uint16_t hPrefMem);
uint16_t GetTextImportToken(uint16_t pState, uint8_t* lpBuffer, uint16_t bufSize);
uint16_t CloseTextImport(uint16_t pState);
