// DOS_CLOSE: interrupt 21h function 3Eh.
#include "dos_services.h"
#include "wfs.h"

uint16_t DOS_CLOSE(uint16_t handle) {
    const ptx::plat::DosResult r = ptx::plat::Int21_Close(handle);
    return r.carry ? r.ax : 0;
}
