// DOS_REPLACE: rename onto a name that may already exist, replacing that file
// in one step. Deleting the old bearer of the name first and renaming after
// would lose it whenever the rename fails; this never does.
#include "dos_services.h"
#include "wfs.h"

uint16_t DOS_REPLACE(const char* oemOld, const char* oemNew) {
    if (oemOld == nullptr || oemNew == nullptr) {
        return ptx::plat::DOSERR_PATH_NOT_FOUND;
    }
    const ptx::plat::DosResult r = ptx::plat::Int21_RenameReplace(oemOld, oemNew);
    return r.carry ? r.ax : 0;
}
