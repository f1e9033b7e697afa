#include "import/atomic_output.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "import/interrupt_cleanup.h"
#include "import/output_folders.h"

namespace ptx::host {

namespace fs = std::filesystem;

namespace {

std::string folder_of(const std::string& target) {
    const fs::path t(target);
    return t.has_parent_path() ? t.parent_path().string() : std::string(".");
}

// A hidden name beside the target that nothing else uses.
std::string hidden_name(const std::string& dir, const std::string& target) {
    return (fs::path(dir) / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
}

// The hidden temporary file that stands in for an unnamed one: one name per
// output (its path hashed in, as the folder it goes to may not exist yet), so
// that a run finds what a killed run left of the same output without reading
// the whole directory.
std::string partial_name(const std::string& dir, const std::string& target) {
    std::error_code ec;
    const std::string key = fs::absolute(target, ec).lexically_normal().string();
    uint32_t h = 2166136261u;  // FNV-1a
    for (const unsigned char ch : key) {
        h ^= ch;
        h *= 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(h));
    return (fs::path(dir) / ("." + fs::path(target).filename().string() + "." + hex + ".partial")).string();
}

// A partial output that no run holds: the one that wrote it was killed
// outright. A run holds its own locked from the moment it makes it.
bool abandoned(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    const bool unheld = ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unheld;
}

bool unnamed_files_allowed() {
    // For the file systems where they misbehave, and for the tests of the
    // hidden temporary file that stands in for them.
    const char* v = std::getenv("PLAINTX_NAMED_TEMP");
    return v == nullptr || *v == '\0' || std::strcmp(v, "0") == 0;
}

}  // namespace

std::optional<AtomicOutput> AtomicOutput::create(const std::string& target, bool replace, std::string* error,
                                                 const FileState* input) {
    struct stat st{};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && input != nullptr && st.st_dev == input->device && st.st_ino == input->inode) {
        *error = "the output " + target + " is the input file";
        return std::nullopt;
    }
    if ((exists && S_ISDIR(st.st_mode)) || (!target.empty() && target.back() == '/')) {
        *error = target + " is a directory: name the output file, or use --output-dir DIR";
        return std::nullopt;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        *error = target + " is not a regular file (a device, a FIFO or a socket): it is not replaced";
        return std::nullopt;
    }
    if (exists && !replace) {
        *error = target + " exists (use --force to replace it)";
        return std::nullopt;
    }
    // The folder may not exist yet; the nearest one that does is on the file
    // system the output will be on.
    const std::string dir = nearest_existing_dir(folder_of(target));
    const bool folderExists = dir == fs::path(folder_of(target)).lexically_normal().string();
    if (unnamed_files_allowed()) {
        // A new output gets the permissions any new file gets (the umask
        // applied by the kernel); a replaced one keeps those of the old.
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd >= 0) {
            if (exists) ::fchmod(fd, st.st_mode & 07777);
            return AtomicOutput(target, std::string(), fd, replace, folderExists);
        }
    }
    // A named temporary file is readable by its owner alone until it is
    // complete.
    mode_t mode = 0666;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    std::string temp = partial_name(dir, target);
    int fd = -1;
    int failure = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SignalsHeld held;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            register_cleanup(temp, false);
            break;
        }
        failure = errno;
        if (failure != EEXIST || !abandoned(temp)) break;
        ::unlink(temp.c_str());
    }
    if (fd < 0) {
        *error = failure == EEXIST ? target + " is being written by another run of plaintx"
                                   : "cannot write in " + dir + ": " + std::strerror(failure);
        return std::nullopt;
    }
    ::fchmod(fd, mode);
    return AtomicOutput(target, std::move(temp), fd, replace, folderExists);
}

AtomicOutput::AtomicOutput(AtomicOutput&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(other.fd_),
      replace_(other.replace_),
      folderExists_(other.folderExists_) {
    other.fd_ = -1;
    other.temp_.clear();
}

void AtomicOutput::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        SignalsHeld held;
        ::unlink(temp_.c_str());
        unregister_cleanup(temp_);
        temp_.clear();
    }
}

AtomicOutput::~AtomicOutput() { discard(); }

bool AtomicOutput::link_unnamed(std::string* error) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    auto link_once = [&](const std::string& name) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return errno;
        // Without /proc only a privileged process can name the file.
        return ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    };
    auto link_as = [&](const std::string& name) {
        const int e = link_once(name);
        // The folder was there when the output was begun, and has gone.
        std::string ignored;
        if (e == ENOENT && folderExists_ && make_output_dir(folder_of(target_), &ignored)) return link_once(name);
        return e;
    };
    if (!replace_) {
        // A link never replaces: a file of that name that appeared while the
        // import ran is kept.
        const int e = link_as(target_);
        if (e == 0) return true;
        *error = e == EEXIST ? target_ + " exists (use --force to replace it)"
                             : "cannot name the output " + target_ + ": " + std::strerror(e);
        return false;
    }
    // To replace a file, the output gets a hidden name for a moment and is
    // renamed over it.
    static unsigned counter = 0;
    SignalsHeld held;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = hidden_name(folder_of(target_), target_);
        temp.replace(temp.size() - 6, 6, std::to_string(getpid()) + "-" + std::to_string(++counter));
        const int e = link_as(temp);
        if (e == EEXIST) continue;
        if (e != 0) {
            *error = "cannot name the output " + target_ + ": " + std::strerror(e);
            return false;
        }
        register_cleanup(temp, false);
        temp_ = temp;
        return rename_named(error);
    }
    *error = "cannot name the output " + target_ + ": no free temporary name";
    return false;
}

bool AtomicOutput::rename_named(std::string* error) {
    int rc = 0;
    if (replace_) {
        rc = ::rename(temp_.c_str(), target_.c_str());
    } else {
        // Never replace a file that appeared while the import ran.
        rc = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            rc = ::link(temp_.c_str(), target_.c_str());
            if (rc == 0) ::unlink(temp_.c_str());
        }
    }
    if (rc != 0) {
        *error = errno == EEXIST ? target_ + " exists (use --force to replace it)"
                                 : "cannot name the output " + target_ + ": " + std::strerror(errno);
        return false;
    }
    unregister_cleanup(temp_);
    temp_.clear();
    return true;
}

void AtomicOutput::start_writing_out() {
    // Only a hint: the commit's fsync decides, and reports what fails.
    if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool AtomicOutput::commit(std::string* error) {
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        *error = "cannot write " + target_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // The folder is made only for an output that is complete; one that was
    // there when the output was begun is looked for again only if it has
    // gone by the time the output is named.
    if (!folderExists_ && !make_output_dir(folder_of(target_), error)) {
        discard();
        return false;
    }
    if (temp_.empty()) {
        // The unnamed file needs its descriptor to be named; its data are
        // on the disk already, so closing it afterwards cannot lose them.
        const bool ok = link_unnamed(error);
        discard();
        return ok;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        *error = "cannot write " + target_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    if (!rename_named(error)) {
        discard();
        return false;
    }
    return true;
}

}  // namespace ptx::host
