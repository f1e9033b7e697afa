// OpenFile and GetTempFileName, the KERNEL's way of opening files by name.
// Names are ANSI (code page 1252); they are converted to the file system's
// UTF-8 on the way out.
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

inline constexpr uint8_t TF_FORCEDRIVE = 0x80;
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

// Creates a new, empty, uniquely named file and writes its ANSI path to
// lpTempFileName (at least 124 bytes). drive: letter | TF_FORCEDRIVE for a
// drive mapped with ptx::plat::map_drive, 0 for the system's temporary
// directory. Returns the unique number, 0 on failure (lpTempFileName empty).
uint16_t GetTempFileName(uint8_t drive, const char* lpPrefixString, uint16_t uUnique,
                         char* lpTempFileName);

namespace ptx::plat {
// Removable media: directories below which files count as on a diskette.
// Also PLAINTX_REMOVABLE (':'-separated), read at first use.
bool mark_removable(const char* utf8Dir);  // null clears; false when out of memory
bool is_removable(const char* utf8Path);
// A drive letter for GetTempFileName: 'A'..'Z' -> a directory.
void map_drive(char letter, const char* utf8Dir);
}  // namespace ptx::plat
