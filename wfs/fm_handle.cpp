// Opening a record by name and keeping its handle at filePos.
#include "fm_handle.h"

#include <cstring>

#include "dos_services.h"
#include "open_file.h"

namespace wfs_detail {

bool NameFitsRecord(const FileSpec* spec) {
    return std::memchr(spec->fullName, 0, FS_FULLNAME_SIZE) != nullptr;
}

uint16_t WriteStyle() {
    const uint16_t version = DOS_VER();
    const uint8_t major = static_cast<uint8_t>(version & 0xFFu);
    return major > 2 ? (OF_READWRITE | OF_SHARE_EXCLUSIVE) : OF_READWRITE;
}

uint16_t OpenHandle(FileSpec* spec) {
    if (spec->handle != 0) {
        return FM_OK;
    }
    if (!NameFitsRecord(spec)) {
        return ptx::plat::DOSERR_PATH_NOT_FOUND;
    }
    const uint16_t flags = spec->flags;
    const uint16_t style =
        static_cast<uint16_t>(((flags & FS_WRITE) != 0 ? WriteStyle() : OF_READ) | OF_PROMPT | OF_CANCEL);
    OFSTRUCT of{};
    of.cBytes = sizeof(OFSTRUCT);
    const HFILE h = OpenFile(spec->fullName, &of, style);
    if (h <= 0) {  // 0 is never a handle: it means "not open" in the record
        return of.nErrCode != 0 ? of.nErrCode : FM_OPEN_NO_ERRNO;
    }
    spec->handle = static_cast<uint16_t>(h);
    return FM_OK;
}

uint16_t PlaceAtFilePos(FileSpec* spec) {
    const uint32_t filePos = spec->filePos;
    uint32_t reached = 0;
    const uint16_t status = DOS_LSEEK(spec->handle, static_cast<int32_t>(filePos), 0, &reached);
    if (status != FM_OK) {
        FMSimpleClose(spec);
    }
    return status;
}

void SettleAfterTransfer(FileSpec* spec) {
    if ((spec->flags & FS_SLIPPERY) != 0) {
        FMSimpleClose(spec);
    } else if (spec->handle != 0) {
        (void)PlaceAtFilePos(spec);  // a failure closes the handle; the next call reopens
    }
}

}  // namespace wfs_detail
