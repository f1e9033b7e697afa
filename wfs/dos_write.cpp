// DOS_WRITE: interrupt 21h function 40h. 99 when fewer bytes went out than
// asked (a full disk). A count of 0 sets the file's length to the current
// position, as DOS does.
#include "dos_services.h"
#include "wfs.h"

uint16_t DOS_WRITE(uint16_t handle, const void* buffer, uint16_t count, uint16_t* countOut) {
    if (countOut != nullptr) {
        *countOut = 0;  // a failed call always leaves 0 behind
    }
    if (buffer == nullptr && count != 0) {
        return WFS_ERR_BAD_BUFFER;
    }
    const ptx::plat::DosResult r = ptx::plat::Int21_Write(handle, buffer, count);
    if (r.carry) {
        return r.ax;
    }
    if (countOut != nullptr) {
        *countOut = r.ax;
    }
    return r.ax == count ? FM_OK : FM_SHORT_WRITE;
}
