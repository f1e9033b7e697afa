#include "import/file_name_arrangement.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "import/ansi_text.h"
#include "import/interrupt_cleanup.h"

namespace ptx::host {

namespace fs = std::filesystem;

namespace {

// One private directory per process, made on first need and removed when the
// process ends.
class PrivateDir {
public:
    ~PrivateDir() { release(); }

    void release() {
        if (!path_.empty() && owner_ == getpid()) {
            unregister_cleanup(path_);
            ::rmdir(path_.c_str());
        }
        path_.clear();
    }

    const std::string& get(std::string* error) {
        if (!path_.empty() && owner_ == getpid()) return path_;
        path_.clear();
        const char* const bases[] = {std::getenv("TMPDIR"), "/tmp"};
        for (const char* base : bases) {
            if (base == nullptr || *base == '\0') continue;
            std::string tmpl = std::string(base) + "/plaintx-XXXXXX";
            // The directory's own name must be short, plain ANSI.
            const auto ansi = utf8_to_ansi(tmpl);
            if (!ansi || ansi->size() > kMaxAnsiName - 24) continue;
            if (mkdtemp(tmpl.data()) != nullptr) {
                path_ = tmpl;
                owner_ = getpid();
                register_cleanup(path_, true);
                return path_;
            }
            *error = std::string("cannot make a private directory in ") + base + ": " + std::strerror(errno);
        }
        if (error->empty()) *error = "no directory for short file names";
        return path_;
    }

private:
    std::string path_;
    pid_t owner_ = 0;
};

PrivateDir& private_dir() {
    static PrivateDir dir;
    return dir;
}

}  // namespace

void release_private_dir() { private_dir().release(); }

std::optional<ArrangedName> ArrangedName::arrange(const std::string& path, std::string* error) {
    if (auto ansi = utf8_to_ansi(path); ansi && !ansi->empty() && ansi->size() <= kMaxAnsiName) {
        return ArrangedName(std::move(*ansi), std::string());
    }
    const std::string& dir = private_dir().get(error);
    if (dir.empty()) return std::nullopt;
    static unsigned counter = 0;
    const std::string link = dir + "/" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    std::error_code ec;
    const fs::path target = fs::absolute(path, ec);
    if (ec || ::symlink(target.c_str(), link.c_str()) != 0) {
        *error = "cannot link " + link + " to the file: " + std::strerror(errno);
        return std::nullopt;
    }
    register_cleanup(link, false);
    return ArrangedName(*utf8_to_ansi(link), link);
}

ArrangedName::ArrangedName(ArrangedName&& other) noexcept
    : ansi_(std::move(other.ansi_)), link_(std::move(other.link_)) {
    other.link_.clear();
}

ArrangedName::~ArrangedName() {
    if (!link_.empty()) {
        ::unlink(link_.c_str());
        unregister_cleanup(link_);
    }
}

}  // namespace ptx::host
