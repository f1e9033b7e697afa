// DOS_LSEEK: interrupt 21h function 42h. The method travels in AL, so only
// its low byte counts, as with DOS itself.
#include "dos_services.h"
#include "wfs.h"

uint16_t DOS_LSEEK(uint16_t handle, int32_t offset, uint16_t method, uint32_t* newPos) {
    uint32_t pos = 0;
    const ptx::plat::DosResult r =
        ptx::plat::Int21_Lseek(handle, static_cast<uint8_t>(method & 0xFFu), offset, &pos);
    if (r.carry) {
        return r.ax;  // newPos is left as it was
    }
    if (newPos != nullptr) {
        *newPos = pos;
    }
    return 0;
}
