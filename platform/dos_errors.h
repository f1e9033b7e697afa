// The DOS error numbers this layer reports, every one of them, and the
// mappings from errno the services use.
#pragma once

#include <cstdint>

namespace ptx::plat {

inline constexpr uint16_t DOSERR_INVALID_FUNCTION = 1;
inline constexpr uint16_t DOSERR_FILE_NOT_FOUND = 2;
inline constexpr uint16_t DOSERR_PATH_NOT_FOUND = 3;
inline constexpr uint16_t DOSERR_TOO_MANY_OPEN = 4;
inline constexpr uint16_t DOSERR_ACCESS_DENIED = 5;
inline constexpr uint16_t DOSERR_INVALID_HANDLE = 6;
inline constexpr uint16_t DOSERR_OUT_OF_MEMORY = 8;
inline constexpr uint16_t DOSERR_INVALID_MEMORY_BLOCK = 9;
inline constexpr uint16_t DOSERR_INVALID_ACCESS = 12;  // an open with an unknown access code
inline constexpr uint16_t DOSERR_INVALID_DRIVE = 15;
inline constexpr uint16_t DOSERR_NOT_SAME_DEVICE = 17;
inline constexpr uint16_t DOSERR_WRITE_PROTECTED = 19;
inline constexpr uint16_t DOSERR_NOT_READY = 21;
inline constexpr uint16_t DOSERR_WRITE_FAULT = 29;
inline constexpr uint16_t DOSERR_READ_FAULT = 30;
inline constexpr uint16_t DOSERR_GENERAL_FAILURE = 31;
inline constexpr uint16_t DOSERR_SHARING_VIOLATION = 32;
inline constexpr uint16_t DOSERR_LOCK_VIOLATION = 33;
inline constexpr uint16_t DOSERR_SHARING_BUFFER_EXCEEDED = 36;
inline constexpr uint16_t DOSERR_DISK_FULL = 39;
inline constexpr uint16_t DOSERR_FILE_EXISTS = 80;
inline constexpr uint16_t DOSERR_INVALID_PARAMETER = 87;

// The written errno -> DOS error table; 0 for errno 0.
uint16_t dos_error_from_errno(int err);

// Like dos_error_from_errno, but never 0: a call that failed must not look
// like one that succeeded, even when errno was left at 0.
uint16_t dos_failure_from_errno(int err);

// For reads and writes: an I/O error is a read or write fault, and a handle
// that refuses the direction is access denied rather than invalid.
uint16_t dos_transfer_error(int err, bool writing);

}  // namespace ptx::plat
