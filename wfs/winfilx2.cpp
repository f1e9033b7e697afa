// The file manager's first open, length, flush, delete, rename and close.
#include <cstring>

#include "code_page.h"
#include "dos_services.h"
#include "fm_handle.h"
#include "open_file.h"
#include "temp_file.h"
#include "wfs.h"

using wfs_detail::NameFitsRecord;
using wfs_detail::OpenHandle;
using wfs_detail::SettleAfterTransfer;
using wfs_detail::WriteStyle;

namespace {

constexpr uint16_t kFileManagerFlags = FS_SLIPPERY | FS_WRITE | FS_UNNAMED | FS_LINKED;

// GetTempFileName's drive: the first character of the name with bit 7 set,
// or 0 to let the system choose.
uint8_t TempDrive(const FileSpec* spec) {
    const auto first = static_cast<uint8_t>(spec->fullName[0]);
    return first != 0 ? static_cast<uint8_t>(first | TF_FORCEDRIVE) : 0;
}

}  // namespace

uint16_t FMOpenFirst(FileSpec* spec, uint16_t create, uint32_t fileType, uint16_t openMode) {
    if (spec == nullptr) {
        return FM_NO_RECORD;  // whatever create says: there is nothing to open
    }
    const bool creating = create != 0;
    const bool madeName = creating && (spec->flags & FS_UNNAMED) != 0;
    if (madeName) {
        // The prefix is the type code's four bytes, low byte first; all four
        // may be non-zero, so the string gets its own terminator.
        char prefix[5] = {static_cast<char>(fileType & 0xFFu), static_cast<char>((fileType >> 8) & 0xFFu),
                          static_cast<char>((fileType >> 16) & 0xFFu),
                          static_cast<char>((fileType >> 24) & 0xFFu), '\0'};
        (void)GetTempFileName(TempDrive(spec), prefix, 0, spec->fullName);
    }

    const bool writing = openMode == 1 || creating;
    uint16_t style = writing ? WriteStyle() : OF_READ;
    if (creating) {
        style = static_cast<uint16_t>(style | OF_CREATE);
    }
    OFSTRUCT of{};
    of.cBytes = sizeof(OFSTRUCT);
    HFILE h = HFILE_ERROR;
    if (NameFitsRecord(spec)) {
        h = OpenFile(spec->fullName, &of, style);
    } else {
        of.nErrCode = ptx::plat::DOSERR_PATH_NOT_FOUND;
    }
    if (h <= 0) {
        if (creating) {
            return FM_CREATE_FAILED;
        }
        return of.nErrCode != 0 ? of.nErrCode : FM_OPEN_NO_ERRNO;
    }

    if (creating) {
        spec->fType = fileType;
    }
    uint16_t flags = static_cast<uint16_t>(spec->flags & ~kFileManagerFlags);  // mark and bits 5..15 kept
    if (madeName) {
        flags |= FS_UNNAMED;
    }
    if (writing) {
        flags |= FS_WRITE;
    }
    if (of.fFixedDisk == 0) {
        flags |= FS_SLIPPERY;
    }
    spec->flags = flags;
    spec->handle = static_cast<uint16_t>(h);  // an earlier handle is the caller's, not ours to close
    spec->filePos = 0;

    if ((flags & FS_SLIPPERY) != 0) {
        (void)DOS_CLOSE(spec->handle);
        spec->handle = 0;
    }
    return FM_OK;
}

uint32_t FMGetEOF(FileSpec* spec) {
    if (spec == nullptr || OpenHandle(spec) != FM_OK) {
        return 0;
    }
    uint32_t length = 0;
    if (DOS_LSEEK(spec->handle, 0, 2, &length) != FM_OK) {
        length = 0;
    }
    SettleAfterTransfer(spec);
    return length;
}

uint16_t FMFlush(FileSpec* spec) {
    if (spec == nullptr) {
        return FM_NO_RECORD;
    }
    FMSimpleClose(spec);
    if ((spec->flags & FS_SLIPPERY) != 0) {
        return FM_OK;
    }
    return FMOpenAgain(spec);
}

uint16_t FMDelete(FileSpec* spec) {
    if (spec == nullptr) {
        return FM_NO_RECORD;
    }
    FMSimpleClose(spec);
    if (!NameFitsRecord(spec) || !ptx::plat::ansi_survives_oem(spec->fullName)) {
        // A name the DOS character set cannot hold would reach another file.
        return ptx::plat::DOSERR_PATH_NOT_FOUND;
    }
    char oemName[FS_FULLNAME_SIZE];
    AnsiToOem(spec->fullName, oemName);
    return DOS_DELETE(oemName);
}

uint16_t FMRename(FileSpec* spec, FileSpec* target) {
    if (spec == nullptr || target == nullptr) {
        return FM_NO_RECORD;
    }
    if (!NameFitsRecord(spec) || !NameFitsRecord(target) ||
        !ptx::plat::ansi_survives_oem(spec->fullName) ||
        !ptx::plat::ansi_survives_oem(target->fullName)) {
        // Nothing closed, nothing renamed: a name the DOS character set
        // cannot hold would reach, or replace, another file.
        return ptx::plat::DOSERR_PATH_NOT_FOUND;
    }
    const bool wasOpen = spec->handle != 0;
    FMSimpleClose(spec);
    FMSimpleClose(target);

    char oemOld[FS_FULLNAME_SIZE];
    char oemNew[FS_FULLNAME_SIZE];
    AnsiToOem(spec->fullName, oemOld);
    AnsiToOem(target->fullName, oemNew);
    // One step: if the rename fails, the file that bears the target's name
    // is still there.
    const uint16_t status = DOS_REPLACE(oemOld, oemNew);
    if (status == FM_OK) {
        LMEMCPY(spec->fullName, target->fullName, FS_FULLNAME_SIZE);  // spec may be target
        spec->flags = static_cast<uint16_t>(spec->flags & ~FS_UNNAMED);
    }
    if (wasOpen) {
        (void)FMOpenAgain(spec);
    }
    return status;
}

void FMClose(FileSpec* spec) { FMSimpleClose(spec); }
