// The file support library: file records, opening, sequential and positioned
// transfers, the DOS file primitives and the far-memory helpers shared by
// import filters. Plain records and free functions; every operation returns
// a 16-bit status (FM_* of plaintx_filespec.h, or a DOS error number) that
// callers pass on unchanged.
#pragma once

#include <cstdint>

#include "plaintx_filespec.h"

static_assert(sizeof(FileSpec) == 136, "FileSpec is 136 bytes");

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

// DOS file primitives, one unit each.
uint16_t DOS_CLOSE(uint16_t handle);
uint16_t DOS_LSEEK(uint16_t handle, int32_t offset, uint16_t method, uint32_t* newPos);
uint16_t DOS_DELETE(const char* oemName);
uint16_t DOS_RENAME(const char* oemOld, const char* oemNew);
uint16_t DOS_VER();
uint16_t DOS_READ(uint16_t handle, void* buffer, uint16_t count, uint16_t* countOut);
uint16_t DOS_WRITE(uint16_t handle, const void* buffer, uint16_t count, uint16_t* countOut);

// Far-memory helpers. LMEMCPY copies overlapping ranges correctly.
void* LMEMSET(void* dest, uint8_t value, uint16_t count);
void* LMEMCPY(void* dest, const void* src, uint16_t count);
