// What a host may ask outside an import: whether the filter serves its
// interface version, and the filter's preferences (it keeps none).
#include "filter_registration.h"

#include "plaintx.h"

int16_t GetFilterInfo(int16_t hostVersion, char* /*lpIni*/, uint16_t* /*lphPrefMem*/,
                      uint16_t* /*lphFileTypes*/) {
    return hostVersion == PLAINTX_INTERFACE_VERSION ? 1 : 0;
}

void GetFilterPref(uint16_t /*hHostInst*/, uint16_t /*hHostWnd*/, uint16_t /*hPrefMem*/,
                   uint16_t /*wFlags*/) {}
