// DOS_DELETE: interrupt 21h function 41h.
#include "dos_services.h"
#include "wfs.h"

// Deletes a file by name; ax is returned as the error only when carry is set.
uint16_t DOS_DELETE(const char* oemName) {
    if (oemName == nullptr) {
        return ptx::plat::DOSERR_PATH_NOT_FOUND;
    }
    const ptx::plat::DosResult r = ptx::plat::Int21_Delete(oemName);
    return r.carry ? r.ax : 0;
}
