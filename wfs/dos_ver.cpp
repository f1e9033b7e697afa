// DOS_VER: interrupt 21h function 30h. Major version in the low byte, minor
// in the high byte, as AL and AH deliver them.
#include "dos_services.h"
#include "wfs.h"

uint16_t DOS_VER() { return ptx::plat::Int21_GetVersion(); }
