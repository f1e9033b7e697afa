// The file manager's re-open, sequential and positioned transfers, seek and
// simple close. A slippery record (one not on a fixed disk) holds a handle
// only during a call: each operation opens it by name, with the prompt for
// a missing disk, and closes it again before returning.
#include "fm_handle.h"
#include "wfs.h"

using wfs_detail::OpenHandle;
using wfs_detail::PlaceAtFilePos;
using wfs_detail::SettleAfterTransfer;

uint16_t FMOpenAgain(FileSpec* spec) {
    if (spec == nullptr) {
        return FM_NO_RECORD;
    }
    if (spec->handle != 0) {
        return FM_OK;
    }
    const uint16_t status = OpenHandle(spec);
    if (status != FM_OK) {
        return status;
    }
    // The new handle stands at 0; placing it at filePos lets a sequential
    // transfer go on where the record left off.
    return PlaceAtFilePos(spec);
}

namespace {

// Whether moving `count` bytes from filePos leads past the furthest position
// the record holds. On a fixed disk that does no harm (the handle stays
// where the bytes went); a slippery record is opened again at filePos for
// every transfer, and a position that wrapped would send it back to the
// start of the file, over and over.
bool SlipsPast4GiB(const FileSpec* spec, uint32_t count) {
    return (spec->flags & FS_SLIPPERY) != 0 && count > UINT32_MAX - uint32_t{spec->filePos};
}

// A sequential transfer: the primitive moves the bytes, the record's
// position follows by exactly what was moved.
template <typename Buffer, typename Primitive>
uint16_t SequentialTransfer(FileSpec* spec, uint16_t count, Buffer buffer, uint16_t* countOut,
                            Primitive primitive, bool reading) {
    if (countOut != nullptr) {
        *countOut = 0;
    }
    if (spec == nullptr) {
        return FM_NO_RECORD;
    }
    if (!reading && SlipsPast4GiB(spec, count)) {
        return FM_BEYOND_4GIB;  // nothing written that could not be found again
    }
    if (spec->handle == 0) {
        const uint16_t status = FMOpenAgain(spec);  // on failure the record stays closed
        if (status != FM_OK) {
            return status;
        }
    }
    uint16_t moved = 0;
    uint16_t status = primitive(spec->handle, buffer, count, &moved);
    if (reading && SlipsPast4GiB(spec, moved)) {
        // Refused as a whole, so that what the caller received ends at a
        // position the record still names.
        moved = 0;
        status = FM_BEYOND_4GIB;
    }
    spec->filePos = spec->filePos + moved;
    if (countOut != nullptr) {
        *countOut = moved;
    }
    if ((spec->flags & FS_SLIPPERY) != 0) {
        FMSimpleClose(spec);
    }
    return status;
}

}  // namespace

uint16_t FMSeqRead(FileSpec* spec, uint16_t count, void* buffer, uint16_t* countOut) {
    return SequentialTransfer(spec, count, buffer, countOut, DOS_READ, true);
}

uint16_t FMSeqWrite(FileSpec* spec, uint16_t count, const void* buffer, uint16_t* countOut) {
    return SequentialTransfer(spec, count, buffer, countOut, DOS_WRITE, false);
}

namespace {

// Opens on demand and seeks to position; 5113 when DOS lands elsewhere.
uint16_t OpenAtPosition(FileSpec* spec, uint32_t position) {
    const uint16_t status = OpenHandle(spec);
    if (status != FM_OK) {
        return status;
    }
    uint32_t reached = 0;
    const uint16_t seek = DOS_LSEEK(spec->handle, static_cast<int32_t>(position), 0, &reached);
    if (seek != FM_OK) {
        return seek;
    }
    return reached == position ? FM_OK : FM_POSITIONED;
}

}  // namespace

uint16_t FMRead(FileSpec* spec, uint32_t position, uint16_t count, void* buffer) {
    if (spec == nullptr) {
        return FM_NO_RECORD;
    }
    uint16_t status = OpenAtPosition(spec, position);
    if (status == FM_OK) {
        uint16_t got = 0;
        status = DOS_READ(spec->handle, buffer, count, &got);
        if ((status == FM_OK || status == FM_EOF) && got != count) {
            status = FM_POSITIONED;  // short, or at or past the end
        }
    }
    if (spec->handle != 0) {
        SettleAfterTransfer(spec);
    }
    return status;
}

uint16_t FMWrite(FileSpec* spec, uint32_t position, uint16_t count, const void* buffer) {
    if (spec == nullptr) {
        return FM_NO_RECORD;
    }
    uint16_t status = OpenAtPosition(spec, position);
    if (status == FM_OK) {
        uint16_t put = 0;
        status = DOS_WRITE(spec->handle, buffer, count, &put);  // 99 when short, not 5113
    }
    if (spec->handle != 0) {
        SettleAfterTransfer(spec);
    }
    return status;
}

uint16_t FMSeek(FileSpec* spec, uint32_t position) {
    if (spec == nullptr) {
        return FM_NO_RECORD;
    }
    spec->filePos = position;
    if (spec->handle == 0) {
        return FM_OK;  // takes effect when the next transfer opens the file
    }
    return PlaceAtFilePos(spec);
}

void FMSimpleClose(FileSpec* spec) {
    if (spec == nullptr || spec->handle == 0) {
        return;
    }
    (void)DOS_CLOSE(spec->handle);
    spec->handle = 0;
}
