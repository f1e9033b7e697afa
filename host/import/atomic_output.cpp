#include "import/atomic_output.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "import/interrupt_cleanup.h"

namespace ptx::host {

namespace fs = std::filesystem;

std::optional<AtomicOutput> AtomicOutput::create(const std::string& target, bool replace, std::string* error) {
    struct stat st{};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !replace) {
        *error = target + " exists (use --force to replace it)";
        return std::nullopt;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        *error = target + " is not a regular file";
        return std::nullopt;
    }
    const fs::path t(target);
    const fs::path dir = t.has_parent_path() ? t.parent_path() : fs::path(".");
    std::string temp = (dir / ("." + t.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        *error = "cannot write in " + dir.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    register_cleanup(temp, false);
    // mkstemp makes the file private; give it the mode a new file gets, or
    // that of the file it replaces.
    mode_t mode = 0666;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd, mode);
    return AtomicOutput(target, std::move(temp), fd, replace);
}

AtomicOutput::AtomicOutput(AtomicOutput&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_), replace_(other.replace_) {
    other.fd_ = -1;
    other.temp_.clear();
}

void AtomicOutput::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        unregister_cleanup(temp_);
        temp_.clear();
    }
}

AtomicOutput::~AtomicOutput() { discard(); }

bool AtomicOutput::commit(std::string* error) {
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        *error = "cannot write " + target_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        *error = "cannot write " + target_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    fd_ = -1;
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
        discard();
        return false;
    }
    unregister_cleanup(temp_);
    temp_.clear();
    return true;
}

}  // namespace ptx::host
