// The file support library: file records, opening, sequential and positioned
// transfers, the DOS file primitives and the far-memory helpers shared by
// import filters. Plain records and free functions; every operation returns
// a 16-bit status (FM_* of plaintx_filespec.h, or a DOS error number) that
// callers pass on unchanged.
//
// Robustness rules that hold for every operation:
//   - a null record is answered with FM_NO_RECORD (5117), FMGetEOF with 0,
//     the closes do nothing;
//   - a fullName that is not zero-terminated within its 124 bytes is never
//     read past: the operation that needs the name fails with 3 (path not
//     found), or with FM_CREATE_FAILED when FMOpenFirst was asked to create;
//   - a null buffer with a non-zero count is refused with WFS_ERR_BAD_BUFFER
//     before anything is transferred;
//   - whenever a record holds a handle after an operation, the handle stands
//     at filePos, so sequential and positioned transfers may be mixed freely.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plaintx_filespec.h"

static_assert(sizeof(FileSpec) == 136, "FileSpec is 136 bytes");
static_assert(offsetof(FileSpec, flags) == 0, "flags at offset 0");
static_assert(offsetof(FileSpec, fType) == 2, "fType at offset 2");
static_assert(offsetof(FileSpec, handle) == 6, "handle at offset 6");
static_assert(offsetof(FileSpec, fullName) == 8, "fullName at offset 8");
static_assert(offsetof(FileSpec, filePos) == 132, "filePos at offset 132");
static_assert(sizeof(FileSpec::flags) == 2 && sizeof(FileSpec::fType) == 4 &&
                  sizeof(FileSpec::handle) == 2 && sizeof(FileSpec::fullName) == 124 &&
                  sizeof(FileSpec::filePos) == 4,
              "FileSpec field sizes");

// DOS error 9 ("invalid memory block address"): a transfer was handed a null
// buffer with a non-zero count.
inline constexpr uint16_t WFS_ERR_BAD_BUFFER = 9;

// File manager (winfilx, winfilx2).
uint16_t FMOpenFirst(FileSpec* spec, uint16_t create, uint32_t fileType, uint16_t openMode);
uint16_t FMOpenAgain(FileSpec* spec);
uint16_t FMSeqRead(FileSpec* spec, uint16_t count, void* buffer, uint16_t* countOut);
uint16_t FMSeqWrite(FileSpec* spec, uint16_t count, const void* buffer, uint16_t* countOut);
uint16_t FMRead(FileSpec* spec, uint32_t position, uint16_t count, void* buffer);
uint16_t FMWrite(FileSpec* spec, uint32_t position, uint16_t count, const void* buffer);
uint16_t FMSeek(FileSpec* spec, uint32_t position);
uint32_t FMGetEOF(FileSpec* spec);
uint16_t FMFlush(FileSpec* spec);
uint16_t FMDelete(FileSpec* spec);
uint16_t FMRename(FileSpec* spec, FileSpec* target);
void FMSimpleClose(FileSpec* spec);
void FMClose(FileSpec* spec);

// DOS file primitives, one unit each. Null names are refused with 3; a null
// countOut or newPos only means that nothing is stored.
uint16_t DOS_CLOSE(uint16_t handle);
uint16_t DOS_LSEEK(uint16_t handle, int32_t offset, uint16_t method, uint32_t* newPos);
uint16_t DOS_DELETE(const char* oemName);
uint16_t DOS_RENAME(const char* oemOld, const char* oemNew);
// Renames onto a name that may exist, replacing that file in one step: the
// file bearing the new name survives when the rename fails.
uint16_t DOS_REPLACE(const char* oemOld, const char* oemNew);
uint16_t DOS_VER();
uint16_t DOS_READ(uint16_t handle, void* buffer, uint16_t count, uint16_t* countOut);
uint16_t DOS_WRITE(uint16_t handle, const void* buffer, uint16_t count, uint16_t* countOut);

// Far-memory helpers. LMEMCPY copies overlapping ranges correctly. A null
// pointer with a non-zero count touches nothing.
void* LMEMSET(void* dest, uint8_t value, uint16_t count);
void* LMEMCPY(void* dest, const void* src, uint16_t count);
