#include "import/file_name_arrangement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>
#include <filesystem>

#include "code_pages.h"
#include "import/ansi_text.h"
#include "import/interrupt_cleanup.h"
#include "utf8_ansi.h"

namespace ptx::host {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrivatePrefix = "plaintx-names-";

std::vector<std::string> temp_bases() {
    std::vector<std::string> bases;
    if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t != '\0') bases.emplace_back(t);
    bases.emplace_back("/tmp");
    return bases;
}

// One private directory per process, made on first need and removed when the
// process ends. It is held locked while the process (or a worker it forked)
// lives, so that a later run can tell the directory of a run that was killed
// outright from one in use.
class PrivateDir {
public:
    ~PrivateDir() { release(); }

    void release() {
        if (!path_.empty() && owner_ == getpid()) {
            SignalsHeld held;
            ::rmdir(path_.c_str());
            unregister_cleanup(path_);
        }
        if (lock_ >= 0 && owner_ == getpid()) ::close(lock_);
        lock_ = -1;
        path_.clear();
    }

    const std::string& get(std::string* error) {
        if (!path_.empty() && owner_ == getpid()) return path_;
        path_.clear();
        lock_ = -1;  // a worker's inherited lock is its parent's
        for (const std::string& base : temp_bases()) {
            std::string tmpl = base + "/" + kPrivatePrefix + "XXXXXX";
            // The directory's own name must be short, plain ANSI.
            const auto ansi = utf8_to_ansi(tmpl);
            if (!ansi || ansi->size() > kMaxAnsiName - 24) continue;
            SignalsHeld held;
            if (mkdtemp(tmpl.data()) != nullptr) {
                path_ = tmpl;
                owner_ = getpid();
                register_cleanup(path_, true);
                lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (lock_ >= 0) ::flock(lock_, LOCK_EX | LOCK_NB);
                return path_;
            }
            *error = "cannot make a private directory in " + base + ": " + std::strerror(errno);
        }
        if (error->empty()) *error = "no directory for short file names";
        return path_;
    }

private:
    std::string path_;
    pid_t owner_ = 0;
    int lock_ = -1;
};

// Removes one directory of a run that has ended, if it is one: ours, not
// locked, holding nothing but links. An empty one may be a run's that is
// being made this moment, so it is left for a minute.
void remove_if_stale(const std::string& dir) {
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> links;
    bool onlyLinks = true;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat es{};
        if (::fstatat(fd, name.c_str(), &es, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(es.st_mode)) links.push_back(name);
        else onlyLinks = false;
    }
    const bool old = std::time(nullptr) - st.st_mtime > 60;
    if (onlyLinks && (!links.empty() || old)) {
        for (const auto& name : links) ::unlinkat(fd, name.c_str(), 0);
        ::rmdir(dir.c_str());
    }
    ::closedir(d);  // closes fd, and with it the lock
}

}  // namespace

void remove_stale_private_dirs() {
    for (const std::string& base : temp_bases()) {
        DIR* d = ::opendir(base.c_str());
        if (d == nullptr) continue;
        std::vector<std::string> found;
        const std::size_t prefix = std::strlen(kPrivatePrefix);
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() == prefix + 6 && name.compare(0, prefix, kPrivatePrefix) == 0) found.push_back(name);
        }
        ::closedir(d);
        for (const auto& name : found) remove_if_stale(base + "/" + name);
    }
}

namespace {

PrivateDir& private_dir() {
    static PrivateDir dir;
    return dir;
}

}  // namespace

void release_private_dir() { private_dir().release(); }

std::optional<ArrangedName> ArrangedName::arrange(const std::string& path, std::string* error,
                                                  uint16_t ansiCodePage) {
    const ptx::cp::CodePage* page = ptx::cp::find_code_page(ansiCodePage);
    const uint16_t* table = page != nullptr ? page->to_unicode : ptx::cp::kAnsiToUnicode;
    if (auto ansi = ptx::cp::utf8_to_ansi(path, table); ansi && !ansi->empty() && ansi->size() <= kMaxAnsiName) {
        return ArrangedName(std::move(*ansi), std::string());
    }
    const std::string& dir = private_dir().get(error);
    if (dir.empty()) return std::nullopt;
    static unsigned counter = 0;
    const std::string link = dir + "/" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    std::error_code ec;
    const fs::path target = fs::absolute(path, ec);
    if (ec) {
        *error = "cannot link " + link + " to the file: " + ec.message();
        return std::nullopt;
    }
    {
        SignalsHeld held;
        if (::symlink(target.c_str(), link.c_str()) != 0) {
            *error = "cannot link " + link + " to the file: " + std::strerror(errno);
            return std::nullopt;
        }
        register_cleanup(link, false);
    }
    // The directory was chosen for a name 1252 spells within the field;
    // another ANSI page may not spell it.
    auto linkAnsi = ptx::cp::utf8_to_ansi(link, table);
    if (!linkAnsi || linkAnsi->size() > kMaxAnsiName) {
        ::unlink(link.c_str());
        unregister_cleanup(link);
        *error = "the short name " + link + " cannot be spelled in the module's ANSI code page";
        return std::nullopt;
    }
    return ArrangedName(std::move(*linkAnsi), link);
}

ArrangedName::ArrangedName(ArrangedName&& other) noexcept
    : ansi_(std::move(other.ansi_)), link_(std::move(other.link_)) {
    other.link_.clear();
}

ArrangedName::~ArrangedName() {
    if (!link_.empty()) {
        SignalsHeld held;
        ::unlink(link_.c_str());
        unregister_cleanup(link_);
    }
}

}  // namespace ptx::host
