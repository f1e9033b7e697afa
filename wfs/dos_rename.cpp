// DOS_RENAME: interrupt 21h function 56h. Fails when the new name exists.
#include "dos_services.h"
#include "wfs.h"

uint16_t DOS_RENAME(const char* oemOld, const char* oemNew) {
    if (oemOld == nullptr || oemNew == nullptr) {
        return ptx::plat::DOSERR_PATH_NOT_FOUND;
    }
    const ptx::plat::DosResult r = ptx::plat::Int21_Rename(oemOld, oemNew);
    return r.carry ? r.ax : 0;
}
