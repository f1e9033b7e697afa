// The six exported entry points, by their upper-case names with C linkage.
// Each forwards to the filter's function and lets no exception escape into a
// host that cannot catch it. Those that touch the module's data hold its
// lock, so that a host's calls from several threads run one at a time.
#include "error_token.h"
#include "filter_registration.h"
#include "import_entry_points.h"
#include "module_lock.h"
#include "options_dialog.h"

extern "C" {

int16_t GETFILTERINFO(int16_t hostVersion, char* lpIni, uint16_t* lphPrefMem,
                      uint16_t* lphFileTypes) {
    return GetFilterInfo(hostVersion, lpIni, lphPrefMem, lphFileTypes);
}

void GETFILTERPREF(uint16_t hHostInst, uint16_t hHostWnd, uint16_t hPrefMem, uint16_t wFlags) {
    GetFilterPref(hHostInst, hHostWnd, hPrefMem, wFlags);
}

uint16_t OPENTEXTIMPORT(const FileSpec* lpFileSpec, uint16_t* lppState, uint16_t* lpbTextOnly,
                        uint16_t hPrefMem) {
    try {
        const ptx::plat::ModuleCall call(ptx::plat::module_lock());
        return OpenTextImport(lpFileSpec, lppState, lpbTextOnly, hPrefMem);
    } catch (...) {
        return PTX_NO_MEMORY;
    }
}

uint16_t GETTEXTIMPORTTOKEN(uint16_t pState, uint8_t* lpBuffer, uint16_t bufSize) {
    try {
        const ptx::plat::ModuleCall call(ptx::plat::module_lock());
        return GetTextImportToken(pState, lpBuffer, bufSize);
    } catch (...) {
        return ptx::filter::errorToken(lpBuffer, bufSize, PTX_NO_MEMORY);
    }
}

uint16_t CLOSETEXTIMPORT(uint16_t pState) {
    try {
        const ptx::plat::ModuleCall call(ptx::plat::module_lock());
        return CloseTextImport(pState);
    } catch (...) {
        return 0;
    }
}

int16_t DISPDIALOG(uint16_t hDlg, uint16_t message, uint16_t wParam, int32_t lParam) {
    try {
        const ptx::plat::ModuleCall call(ptx::plat::module_lock());
        return DispDialog(hDlg, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
