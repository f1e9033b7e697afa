// DOS file services (interrupt 21h) over POSIX. Handles are 16-bit numbers
// from a table of our own, never 0. Every service answers the way DOS did:
// carry clear and a result in AX, or carry set and a DOS error number in AX.
#pragma once

#include <cstdint>

namespace ptx::plat {

struct DosResult {
    bool carry = false;  // set: failure, ax holds the DOS error number
    uint16_t ax = 0;
};

// DOS error numbers this layer reports.
inline constexpr uint16_t DOSERR_FILE_NOT_FOUND = 2;
inline constexpr uint16_t DOSERR_PATH_NOT_FOUND = 3;
inline constexpr uint16_t DOSERR_TOO_MANY_OPEN = 4;
inline constexpr uint16_t DOSERR_ACCESS_DENIED = 5;
inline constexpr uint16_t DOSERR_INVALID_HANDLE = 6;
inline constexpr uint16_t DOSERR_OUT_OF_MEMORY = 8;
inline constexpr uint16_t DOSERR_WRITE_FAULT = 29;
inline constexpr uint16_t DOSERR_READ_FAULT = 30;
inline constexpr uint16_t DOSERR_GENERAL_FAILURE = 31;
inline constexpr uint16_t DOSERR_SHARING_VIOLATION = 32;
inline constexpr uint16_t DOSERR_FILE_EXISTS = 80;

// The written errno -> DOS error table.
uint16_t dos_error_from_errno(int err);

uint16_t Int21_GetVersion();                                      // 30h: AL major, AH minor
DosResult Int21_Close(uint16_t handle);                           // 3Eh
DosResult Int21_Read(uint16_t handle, void* buf, uint16_t count);  // 3Fh: AX = bytes read
DosResult Int21_Write(uint16_t handle, const void* buf, uint16_t count);  // 40h; count 0 truncates
DosResult Int21_Delete(const char* oemName);                      // 41h
// 42h: method 0 start, 1 current, 2 end; on success *newPos = DX:AX.
DosResult Int21_Lseek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* newPos);
DosResult Int21_Rename(const char* oemOld, const char* oemNew);   // 56h

// The handle table, for OpenFile and for tests that count what is open.
// Takes ownership of fd; returns 0 (and closes fd) when the table is full.
uint16_t dos_handle_adopt(int fd, bool exclusive, const char* utf8Path);
// The descriptor behind a handle, -1 when not open. For looking (fstat);
// reading or seeking through it bypasses the handle's read-ahead, whose
// bytes lie ahead of the descriptor's offset.
int dos_handle_fd(uint16_t handle);
uint16_t dos_open_handle_count();

}  // namespace ptx::plat

namespace ptx::plat {
// Renames onto a name that may exist, replacing it in one atomic step. DOS
// had no such service; the file manager's rename uses it so that a failed
// rename never costs the file that bore the target's name.
DosResult Int21_RenameReplace(const char* oemOld, const char* oemNew);
}  // namespace ptx::plat
