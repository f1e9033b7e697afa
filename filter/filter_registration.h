// What a host may ask outside an import.
#pragma once

#include <cstdint>

// 1 when the filter serves interface version hostVersion, else 0.
int16_t GetFilterInfo(int16_t hostVersion, char* lpIni, uint16_t* lphPrefMem, uint16_t* lphFileTypes);
// The filter keeps no preferences: does nothing.
void GetFilterPref(uint16_t hHostInst, uint16_t hHostWnd, uint16_t hPrefMem, uint16_t wFlags);
