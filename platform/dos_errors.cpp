// The errno -> DOS error number table. Every failure of the layer reaches the
// filter's caller as one of these numbers, so each errno is placed by what a
// DOS program would have been told about the same situation.
#include "dos_errors.h"

#include <cerrno>


namespace ptx::plat {
namespace {

struct ErrnoRow {
    int err;
    uint16_t dos;
};

constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, DOSERR_FILE_NOT_FOUND},
    {ESTALE, DOSERR_FILE_NOT_FOUND},  // the file vanished behind an open handle
    {ENOTDIR, DOSERR_PATH_NOT_FOUND},
    {ENAMETOOLONG, DOSERR_PATH_NOT_FOUND},
    {ELOOP, DOSERR_PATH_NOT_FOUND},
    {EMFILE, DOSERR_TOO_MANY_OPEN},
    {ENFILE, DOSERR_TOO_MANY_OPEN},
    {EACCES, DOSERR_ACCESS_DENIED},
    {EPERM, DOSERR_ACCESS_DENIED},
    {EISDIR, DOSERR_ACCESS_DENIED},
    {ENOTEMPTY, DOSERR_ACCESS_DENIED},
    {EEXIST, DOSERR_FILE_EXISTS},
    {EBADF, DOSERR_INVALID_HANDLE},
    {ENOMEM, DOSERR_OUT_OF_MEMORY},
    {EFAULT, DOSERR_INVALID_MEMORY_BLOCK},
    {EXDEV, DOSERR_NOT_SAME_DEVICE},
    {EROFS, DOSERR_WRITE_PROTECTED},
    {ENODEV, DOSERR_INVALID_DRIVE},
    {ENXIO, DOSERR_NOT_READY},
    {ENOMEDIUM, DOSERR_NOT_READY},
    {EIO, DOSERR_GENERAL_FAILURE},
    {EINTR, DOSERR_GENERAL_FAILURE},
    {EAGAIN, DOSERR_SHARING_VIOLATION},  // also EWOULDBLOCK: a lock held elsewhere
    {ETXTBSY, DOSERR_SHARING_VIOLATION},
    {EBUSY, DOSERR_SHARING_VIOLATION},
    {EDEADLK, DOSERR_LOCK_VIOLATION},
    {ENOLCK, DOSERR_SHARING_BUFFER_EXCEEDED},
    {ENOSPC, DOSERR_DISK_FULL},
    {EDQUOT, DOSERR_DISK_FULL},
    {EFBIG, DOSERR_DISK_FULL},
    {EOVERFLOW, DOSERR_INVALID_PARAMETER},
    {EINVAL, DOSERR_INVALID_PARAMETER},
    {ENOSYS, DOSERR_INVALID_FUNCTION},
    {EOPNOTSUPP, DOSERR_INVALID_FUNCTION},
    {ESPIPE, DOSERR_INVALID_FUNCTION},
};
static_assert(EWOULDBLOCK == EAGAIN, "EWOULDBLOCK is covered by the EAGAIN row");

}  // namespace

uint16_t dos_error_from_errno(int err) {
    if (err == 0) return 0;
    for (const ErrnoRow& row : kErrnoTable) {
        if (row.err == err) return row.dos;
    }
    return DOSERR_GENERAL_FAILURE;
}

uint16_t dos_failure_from_errno(int err) {
    const uint16_t dos = dos_error_from_errno(err);
    return dos == 0 ? DOSERR_GENERAL_FAILURE : dos;
}

uint16_t dos_transfer_error(int err, bool writing) {
    switch (err) {
        case EIO:
            return writing ? DOSERR_WRITE_FAULT : DOSERR_READ_FAULT;
        // The handle is ours and open, so the descriptor refused the
        // direction: a read of a write-only handle or the reverse.
        case EBADF:
            return DOSERR_ACCESS_DENIED;
        case EISDIR:
            return DOSERR_ACCESS_DENIED;
        default:
            return dos_failure_from_errno(err);
    }
}

}  // namespace ptx::plat
