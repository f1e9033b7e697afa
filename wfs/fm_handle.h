// How the file manager obtains and places a record's DOS handle. Shared by
// winfilx and winfilx2; not part of the library's interface.
#pragma once

#include <cstdint>

#include "wfs.h"

namespace wfs_detail {

// True when fullName ends with a zero byte inside its 124 bytes. Nothing
// beyond the field is ever looked at.
bool NameFitsRecord(const FileSpec* spec);

// Style bits for opening a file for writing: read-write, and exclusive when
// the DOS major version is above 2. The version is asked every time.
uint16_t WriteStyle();

// Opens a closed record by name with the prompt for a missing file and
// leaves the new handle at position 0. 0 at once when the record already
// holds a handle.
uint16_t OpenHandle(FileSpec* spec);

// Puts a record's handle at filePos. When that fails the handle is closed,
// so that the next operation opens the file again and places it afresh;
// the record never holds a handle that stands elsewhere.
uint16_t PlaceAtFilePos(FileSpec* spec);

// The end of an operation that moved the handle away from filePos: a
// slippery record is closed, any other is put back at filePos.
void SettleAfterTransfer(FileSpec* spec);

}  // namespace wfs_detail
