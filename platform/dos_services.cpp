// The interrupt 21h file services over the handle table and POSIX.
#include "dos_services.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "ansi_names.h"
#include "dos_errors.h"
#include "dos_handle_table.h"
#include "syscalls.h"

namespace ptx::plat {
namespace {

constexpr uint16_t kDosVersion = 0x0005;  // DOS 5.0: major in AL, minor in AH

DosResult ok(uint16_t ax = 0) { return DosResult{false, ax}; }
DosResult fail(uint16_t dosError) { return DosResult{true, dosError}; }
DosResult fail_errno(int err) { return fail(dos_failure_from_errno(err)); }

// Where the DOS pointer stands (no reader running); the kernel's offset may
// lie ahead of it by what the read-ahead read.
bool dos_position(DosHandleSlot& s, int64_t* pos) {
    if (s.view.active) {
        *pos = static_cast<int64_t>(s.view.at.view);
        return true;
    }
    const off_t kernel = sys().lseek(s.fd, 0, SEEK_CUR);
    if (kernel < 0) return false;
    *pos = static_cast<int64_t>(kernel) - static_cast<int64_t>(s.ahead.behind());
    return true;
}

// A new name is refused when it already names something: DOS rename never
// replaced. renameat2 does it in one step where the file system can; the
// others get a hard link (which also refuses an existing name), and last a
// look before the rename for what cannot be linked, such as directories.
DosResult rename_no_replace(const char* from, const char* to) {
    if (sys().renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return ok();
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) {
        return fail(err == EEXIST ? DOSERR_ACCESS_DENIED : dos_failure_from_errno(err));
    }
    if (sys().link(from, to) == 0) {
        if (sys().unlink(from) == 0) return ok();
        err = errno;
        sys().unlink(to);  // undo: the file keeps its old name only
        return fail_errno(err);
    }
    err = errno;
    if (err == EEXIST) return fail(DOSERR_ACCESS_DENIED);
    if (err != EPERM && err != EMLINK && err != EOPNOTSUPP) return fail_errno(err);
    struct stat st {};
    if (sys().stat(to, &st) == 0) return fail(DOSERR_ACCESS_DENIED);
    if (errno != ENOENT) return fail_errno(errno);
    if (sys().rename(from, to) != 0) return fail_errno(errno);
    return ok();
}

}  // namespace

uint16_t Int21_GetVersion() { return kDosVersion; }

DosResult Int21_Close(uint16_t handle) {
    const int fd = dos_handle_release(handle);
    if (fd < 0) return fail(DOSERR_INVALID_HANDLE);
    // The descriptor is gone whatever close reports (EINTR included), so
    // the handle is free either way; a real error is still told.
    if (sys().close(fd) != 0 && errno != EINTR) return fail_errno(errno);
    return ok();
}

DosResult Int21_Read(uint16_t handle, void* buf, uint16_t count) {
    DosHandleSlot* s = dos_handle_slot(handle);
    if (s == nullptr) return fail(DOSERR_INVALID_HANDLE);
    if (count == 0) return ok(0);
    if (buf == nullptr) return fail(DOSERR_INVALID_MEMORY_BLOCK);
    const ssize_t n = s->view.active ? lf_view_read(s->view, s->ahead, s->fd, buf, count)
                                     : s->ahead.read(s->fd, buf, count);
    if (n < 0) return fail(dos_transfer_error(errno, false));
    return ok(static_cast<uint16_t>(n));
}

DosResult Int21_Write(uint16_t handle, const void* buf, uint16_t count) {
    DosHandleSlot* s = dos_handle_slot(handle);
    if (s == nullptr) return fail(DOSERR_INVALID_HANDLE);
    if (count != 0 && buf == nullptr) return fail(DOSERR_INVALID_MEMORY_BLOCK);
    if (!s->ahead.sync(s->fd)) return fail_errno(errno);
    dos_handle_forget_read_ahead(*s);
    if (count == 0) {
        // DOS: a write of nothing makes the current position the end.
        const off_t pos = sys().lseek(s->fd, 0, SEEK_CUR);
        if (pos < 0) return fail_errno(errno);
        if (sys().ftruncate(s->fd, pos) != 0) return fail(dos_transfer_error(errno, true));
        return ok(0);
    }
    const auto* p = static_cast<const uint8_t*>(buf);
    uint16_t done = 0;
    while (done < count) {
        const ssize_t n = sys().write(s->fd, p + done, count - done);
        if (n > 0) {
            done = static_cast<uint16_t>(done + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        // A full disk is no error to DOS: the write just moves fewer bytes.
        // Nor is any failure once some bytes are out; the short count says it.
        const int err = errno;
        if (done > 0 || err == ENOSPC || err == EDQUOT || err == EFBIG) break;
        return fail(dos_transfer_error(err, true));
    }
    return ok(done);
}

DosResult Int21_Delete(const char* oemName) {
    Utf8Name name;
    if (const uint16_t e = oem_name_to_utf8(oemName, kNameField, &name)) return fail(e);
    if (sys().unlink(name.text) != 0) return fail_errno(errno);
    return ok();
}

DosResult Int21_Lseek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* newPos) {
    DosHandleSlot* s = dos_handle_slot(handle);
    if (s == nullptr) return fail(DOSERR_INVALID_HANDLE);
    s->ahead.halt();  // the position and the view's place are exact from here
    int64_t target = 0;
    switch (method) {
        case 0:  // from the start, CX:DX taken unsigned
            target = static_cast<uint32_t>(offset);
            break;
        case 1: {
            int64_t pos = 0;
            if (!dos_position(*s, &pos)) return fail_errno(errno);
            target = pos + offset;
            break;
        }
        case 2: {
            if (s->view.active) {
                uint64_t size = 0;
                if (!lf_view_size(s->view, s->fd, &size)) return fail(dos_transfer_error(errno, false));
                target = static_cast<int64_t>(size) + offset;
                break;
            }
            struct stat st {};
            if (sys().fstat(s->fd, &st) != 0) return fail_errno(errno);
            target = static_cast<int64_t>(st.st_size) + offset;
            break;
        }
        default:
            return fail(DOSERR_INVALID_FUNCTION);
    }
    // DX:AX cannot hold a position outside 0..4 GiB; refuse before moving.
    if (target < 0 || target > INT64_C(0xFFFFFFFF)) return fail(DOSERR_INVALID_FUNCTION);
    if (s->view.active) {
        if (!lf_view_seek(s->view, s->ahead, s->fd, static_cast<uint64_t>(target))) {
            return fail(dos_transfer_error(errno, false));
        }
        if (newPos != nullptr) *newPos = static_cast<uint32_t>(target);
        return ok(static_cast<uint16_t>(target));
    }
    if (sys().lseek(s->fd, static_cast<off_t>(target), SEEK_SET) < 0) return fail_errno(errno);
    s->ahead.drop();
    if (newPos != nullptr) *newPos = static_cast<uint32_t>(target);
    return ok(static_cast<uint16_t>(target));
}

DosResult Int21_Rename(const char* oemOld, const char* oemNew) {
    Utf8Name from, to;
    if (const uint16_t e = oem_name_to_utf8(oemOld, kNameField, &from)) return fail(e);
    if (const uint16_t e = oem_name_to_utf8(oemNew, kNameField, &to)) return fail(e);
    return rename_no_replace(from.text, to.text);
}

DosResult Int21_RenameReplace(const char* oemOld, const char* oemNew) {
    Utf8Name from, to;
    if (const uint16_t e = oem_name_to_utf8(oemOld, kNameField, &from)) return fail(e);
    if (const uint16_t e = oem_name_to_utf8(oemNew, kNameField, &to)) return fail(e);
    if (sys().rename(from.text, to.text) != 0) return fail_errno(errno);
    return ok();
}

}  // namespace ptx::plat
