// DOS file services (interrupt 21h) over POSIX. Handles are 16-bit numbers
// from a table of our own, never 0. Every service answers the way DOS did:
// carry clear and a result in AX, or carry set and a DOS error number
// (dos_errors.h) in AX. The handle table is dos_handle_table.h.
#pragma once

#include <cstdint>

#include "dos_errors.h"

namespace ptx::plat {

struct DosResult {
    bool carry = false;  // set: failure, ax holds the DOS error number
    uint16_t ax = 0;
};

uint16_t Int21_GetVersion();                                      // 30h: AL major, AH minor
DosResult Int21_Close(uint16_t handle);                           // 3Eh
DosResult Int21_Read(uint16_t handle, void* buf, uint16_t count);  // 3Fh: AX = bytes read
DosResult Int21_Write(uint16_t handle, const void* buf, uint16_t count);  // 40h; count 0 truncates
DosResult Int21_Delete(const char* oemName);                      // 41h
// 42h: method 0 start, 1 current, 2 end; on success *newPos = DX:AX.
DosResult Int21_Lseek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* newPos);
DosResult Int21_Rename(const char* oemOld, const char* oemNew);   // 56h

// Renames onto a name that may exist, replacing it in one atomic step. DOS
// had no such service; the file manager's rename uses it so that a failed
// rename never costs the file that bore the target's name.
DosResult Int21_RenameReplace(const char* oemOld, const char* oemNew);

}  // namespace ptx::plat
