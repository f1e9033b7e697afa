// DOS_READ: interrupt 21h function 3Fh. 98 when no byte arrives, so that the
// end of the file can never be mistaken for a DOS error.
#include "dos_services.h"
#include "wfs.h"

uint16_t DOS_READ(uint16_t handle, void* buffer, uint16_t count, uint16_t* countOut) {
    if (countOut != nullptr) {
        *countOut = 0;  // a failed call always leaves 0 behind
    }
    if (buffer == nullptr && count != 0) {
        return WFS_ERR_BAD_BUFFER;
    }
    const ptx::plat::DosResult r = ptx::plat::Int21_Read(handle, buffer, count);
    if (r.carry) {
        return r.ax;
    }
    if (countOut != nullptr) {
        *countOut = r.ax;
    }
    return r.ax == 0 ? FM_EOF : FM_OK;
}
