/*
 * plaintx_filespec.h - the file record shared by a host, the plaintx filter
 * and the file support library.
 *
 * The record is 136 bytes with no gaps; 16- and 32-bit fields are stored low
 * byte first (the library only builds for little-endian targets, checked at
 * compile time in the C++ sources). Compiles as C99 and as C++.
 */
#ifndef PLAINTX_FILESPEC_H
#define PLAINTX_FILESPEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of FileSpec.flags. Bits 5 to 15 belong to the caller. */
#define FS_SLIPPERY 0x0001u /* not on a fixed disk: closed between calls */
#define FS_WRITE    0x0002u /* opened for writing */
#define FS_UNNAMED  0x0004u /* temporary file; its name is made up on create */
#define FS_LINKED   0x0008u
#define FS_MARK     0x0010u

#define FS_FULLNAME_SIZE 124

#pragma pack(push, 1)
typedef struct FileSpec {
    uint16_t flags;                      /* offset 0 */
    uint32_t fType;                      /* offset 2: file type code */
    uint16_t handle;                     /* offset 6: DOS handle, 0 = not open */
    char     fullName[FS_FULLNAME_SIZE]; /* offset 8: ANSI (1252) path, zero-terminated */
    uint32_t filePos;                    /* offset 132: next sequential position */
} FileSpec;
#pragma pack(pop)

/* File-layer status codes (16-bit). Any other non-zero value is a DOS error
 * number passed on unchanged (2 file not found, 3 path not found, 4 too many
 * open files, 5 access denied, 6 invalid handle, 8 out of memory, 29 write
 * fault, 30 read fault, 32 sharing violation, 80 file exists, ...). */
#define FM_OK              0
#define FM_OPEN_NO_ERRNO   12   /* an open failed and the system gave no error number */
#define FM_EOF             98   /* a read delivered no bytes */
#define FM_SHORT_WRITE     99   /* a write moved fewer bytes than asked */
#define FM_CREATE_FAILED   5020 /* creating a file failed */
#define FM_POSITIONED      5113 /* a positioned transfer did not happen as asked */
#define FM_BEYOND_4GIB     5114 /* a file not on a fixed disk goes on past 4 GiB - 1, the furthest
                                   position filePos holds: it cannot be opened again there */
#define FM_NO_RECORD       5117 /* an open was given neither a record nor a create request */

#ifdef __cplusplus
}
#endif

#endif /* PLAINTX_FILESPEC_H */
