// GetTempFileName, the KERNEL's temporary files, and the drive letters it
// may be asked for.
#pragma once

#include <cstdint>

inline constexpr uint8_t TF_FORCEDRIVE = 0x80;

// Creates a new, empty, uniquely named file and writes its ANSI path to
// lpTempFileName (at least 124 bytes). drive: letter | TF_FORCEDRIVE for a
// drive mapped with ptx::plat::map_drive, 0 for the system's temporary
// directory. Returns the unique number, 0 on failure (lpTempFileName empty).
uint16_t GetTempFileName(uint8_t drive, const char* lpPrefixString, uint16_t uUnique,
                         char* lpTempFileName);

namespace ptx::plat {
// A drive letter for GetTempFileName: 'A'..'Z' -> a directory.
void map_drive(char letter, const char* utf8Dir);
}  // namespace ptx::plat
