// OpenFile, the KERNEL's way of opening files by name. Names are ANSI (the
// ANSI page of the code-page pair in use); they are converted to the file
// system's UTF-8 on the way out. GetTempFileName is temp_file.h, removable
// media removable_media.h.
#pragma once

#include <cstdint>

#include "win_types.h"

inline constexpr uint16_t OF_READ = 0x0000;
inline constexpr uint16_t OF_WRITE = 0x0001;
inline constexpr uint16_t OF_READWRITE = 0x0002;
inline constexpr uint16_t OF_SHARE_EXCLUSIVE = 0x0010;
inline constexpr uint16_t OF_CANCEL = 0x0800;
inline constexpr uint16_t OF_CREATE = 0x1000;
inline constexpr uint16_t OF_PROMPT = 0x2000;
inline constexpr uint16_t OF_EXIST = 0x4000;

inline constexpr int OFS_MAXPATHNAME = 128;

#pragma pack(push, 1)
struct OFSTRUCT {
    uint8_t cBytes;      // length of the structure
    uint8_t fFixedDisk;  // non-zero: the file is on a fixed disk
    uint16_t nErrCode;   // DOS error number of a failed open
    uint8_t reserved[4];
    char szPathName[OFS_MAXPATHNAME];  // full path, ANSI
};
#pragma pack(pop)

// Opens lpFileName (ANSI, zero-terminated within OFS_MAXPATHNAME bytes, else
// refused with 3) in the style given. Returns a DOS handle, or HFILE_ERROR
// with of->nErrCode set. Under OF_PROMPT a file that cannot be found calls
// the host's file prompt (Retry tries again; Cancel, or no prompt, fails).
HFILE OpenFile(const char* lpFileName, OFSTRUCT* of, uint16_t style);
