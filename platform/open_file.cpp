// OpenFile: opening a file by its ANSI name, with DOS sharing, the prompt for
// a missing file, and the disk kind in the OFSTRUCT.
#include "open_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ansi_names.h"
#include "dos_errors.h"
#include "dos_handle_table.h"
#include "dos_services.h"
#include "lf_view.h"
#include "read_thread.h"
#include "removable_media.h"
#include "syscalls.h"
#include "user.h"

namespace ptx::plat {
namespace {

constexpr uint16_t kAccessMask = 0x0003;

// A descriptor that closes itself (and removes the file it created) unless
// it is handed on.
class OpenedFd {
public:
    OpenedFd(int fd, bool created, const char* path) : fd_(fd), created_(created), path_(path) {}
    ~OpenedFd() {
        if (fd_ < 0) return;
        sys().close(fd_);
        if (created_) sys().unlink(path_);
    }
    OpenedFd(const OpenedFd&) = delete;
    OpenedFd& operator=(const OpenedFd&) = delete;

    int get() const { return fd_; }
    bool created() const { return created_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
    bool created_;
    const char* path_;
};

// ENOENT covers both a missing file and a missing directory on the way to
// it; DOS told them apart (2 and 3), and so does the prompt.
uint16_t not_found_error(const char* utf8Path) {
    const char* slash = std::strrchr(utf8Path, '/');
    if (slash == nullptr || slash == utf8Path) return DOSERR_FILE_NOT_FOUND;
    char parent[sizeof(Utf8Name::text)];
    const auto len = static_cast<std::size_t>(slash - utf8Path);
    std::memcpy(parent, utf8Path, len);
    parent[len] = 0;
    struct stat st {};
    if (sys().stat(parent, &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return DOSERR_PATH_NOT_FOUND;
    }
    return DOSERR_FILE_NOT_FOUND;
}

// The full path as OpenFile reports it: the name itself when absolute, else
// behind the working directory. The name as given when that cannot be said
// in ANSI within the field.
void full_path(const char* ansiName, char (&out)[OFS_MAXPATHNAME]) {
    const std::size_t nameLen = std::strlen(ansiName);  // terminated within the field
    std::memcpy(out, ansiName, nameLen + 1);
    if (ansiName[0] == '/') return;
    char cwd[PATH_MAX];
    char cwdAnsi[OFS_MAXPATHNAME];
    if (sys().getcwd(cwd, sizeof cwd) == nullptr || !utf8_to_ansi(cwd, cwdAnsi, sizeof cwdAnsi)) {
        return;
    }
    std::size_t dirLen = std::strlen(cwdAnsi);
    if (dirLen > 0 && cwdAnsi[dirLen - 1] == '/') --dirLen;
    if (dirLen + 1 + nameLen + 1 > sizeof out) return;
    std::memcpy(out, cwdAnsi, dirLen);
    out[dirLen] = '/';
    std::memcpy(out + dirLen + 1, ansiName, nameLen + 1);
}

// Opens (or creates) the file; -1 with errno on failure. *created tells
// whether this call made the file, so that a later failure can take it back.
int open_path(const char* path, int access, bool create, bool* created) {
    *created = false;
    const int flags = access | O_CLOEXEC | O_NONBLOCK;  // a FIFO must not hang the open
    if (!create) return sys().open(path, flags, 0);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = sys().open(path, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            *created = true;
            return fd;
        }
        if (errno != EEXIST) return -1;
        const int old = sys().open(path, flags, 0);
        if (old >= 0 || errno != ENOENT) return old;
        // Removed between the two opens: try again.
    }
    errno = EEXIST;
    return -1;
}

HFILE fail(OFSTRUCT* of, uint16_t dosError) {
    of->nErrCode = dosError;
    return HFILE_ERROR;
}

}  // namespace
}  // namespace ptx::plat

using namespace ptx::plat;

HFILE OpenFile(const char* lpFileName, OFSTRUCT* of, uint16_t style) {
    if (of == nullptr) return HFILE_ERROR;
    std::memset(of, 0, sizeof *of);
    of->cBytes = sizeof *of;

    Utf8Name path;
    if (const uint16_t e = ansi_name_to_utf8(lpFileName, OFS_MAXPATHNAME, &path))
        return fail(of, e);
    full_path(lpFileName, of->szPathName);

    int access = O_RDONLY;
    switch (style & kAccessMask) {
        case OF_READ:
            access = O_RDONLY;
            break;
        case OF_WRITE:
            access = O_WRONLY;
            break;
        case OF_READWRITE:
            access = O_RDWR;
            break;
        default:
            return fail(of, DOSERR_INVALID_ACCESS);
    }
    const bool create = (style & OF_CREATE) != 0;
    if (create && access == O_RDONLY) access = O_RDWR;  // a created file is opened for writing
    const bool exclusive = (style & OF_SHARE_EXCLUSIVE) != 0;

    int fd = -1;
    bool created = false;
    for (;;) {
        fd = open_path(path.text, access, create, &created);
        if (fd >= 0) break;
        const int err = errno;
        const uint16_t dos =
            err == ENOENT ? not_found_error(path.text) : dos_failure_from_errno(err);
        // A disk taken out may take the file's directory with it: both
        // "not found" answers ask for the disk.
        const bool missing = dos == DOSERR_FILE_NOT_FOUND || dos == DOSERR_PATH_NOT_FOUND;
        if ((style & OF_PROMPT) != 0 && !create && missing && file_prompt(lpFileName) == IDRETRY) {
            continue;
        }
        return fail(of, dos);
    }
    OpenedFd file(fd, created, path.text);

    struct stat st {};
    if (sys().fstat(fd, &st) != 0) return fail(of, dos_failure_from_errno(errno));
    // Directories and devices are no files to DOS's open; a pipe or a
    // terminal would also break every seek the file manager makes.
    if (!S_ISREG(st.st_mode)) return fail(of, DOSERR_ACCESS_DENIED);

    // Sharing: a file held exclusively admits no second open, and an
    // exclusive open admits no other. Handles of this process are in the
    // table; other processes are seen through flock.
    if (dos_handle_share_conflict(st.st_dev, st.st_ino, exclusive)) {
        return fail(of, DOSERR_SHARING_VIOLATION);
    }
    if (sys().flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) return fail(of, DOSERR_SHARING_VIOLATION);
        // File systems without locks still open; other failures are real.
        if (err != ENOLCK && err != EOPNOTSUPP && err != ENOSYS && err != EINVAL) {
            return fail(of, dos_failure_from_errno(err));
        }
    }
    // Cut an existing file only now that it is known to be ours to cut.
    if (create && !file.created() && sys().ftruncate(fd, 0) != 0) {
        return fail(of, dos_failure_from_errno(errno));
    }

    of->fFixedDisk = file_is_removable(st.st_dev, path.text) ? 0 : 1;

    const uint16_t handle = dos_handle_adopt_file(file.release(), exclusive, st.st_dev, st.st_ino);
    if (handle == 0) {
        if (created) sys().unlink(path.text);
        return fail(of, DOSERR_TOO_MANY_OPEN);
    }
    // Only a file opened to be read is read through the line-end view.
    if (access == O_RDONLY) {
        DosHandleSlot& slot = *dos_handle_slot(handle);
        lf_view_begin(slot.view, st);
        // A file on removable media is opened again for every block: a
        // reader would read far more than the block each time.
        slot.ahead.allow_thread(read_thread_on() && of->fFixedDisk != 0);
    }
    if (style & OF_EXIST) Int21_Close(handle);  // asked only whether it opens
    return static_cast<HFILE>(handle);
}
