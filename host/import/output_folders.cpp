/*
 * Both functions walk up from a normalized path with stat until something exists. make_output_dir
 * then goes back down, creating what it found missing.
 */
#include "import/output_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace ptx::host {

namespace fs = std::filesystem;

bool make_output_dir(const std::string& dir, std::string* error) {
    std::vector<fs::path> missing;
    fs::path at = fs::path(dir).lexically_normal();
    struct stat st{};
    while (!at.empty() && ::stat(at.c_str(), &st) != 0) {
        // ENOTDIR means a file stands somewhere above; walking on reaches it, so that the error
        // below can name it.
        if (errno != ENOENT && errno != ENOTDIR) {
            *error = "cannot make the output directory " + dir + ": " + at.string() + ": " + std::strerror(errno);
            return false;
        }
        missing.push_back(at);
        // Ends with an empty path once nothing is left above: a missing "out/a" collects "out/a",
        // then "out", then stops.
        at = at.has_relative_path() && at.has_parent_path() ? at.parent_path() : fs::path();
    }
    if (!at.empty() && !S_ISDIR(st.st_mode)) {
        *error = "cannot make the output directory " + dir + ": " + at.string() + " is not a directory";
        return false;
    }
    // Collected deepest first, so made in reverse, each parent before its child.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is no failure: another process may have made the folder meanwhile, or "out/"
        // follows "out" in the list.
        if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot make the output directory " + (it->string() == fs::path(dir).lexically_normal().string()
                                                             ? dir
                                                             : it->string()) +
                     ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// With only /srv present, "/srv/a/b" gives "/srv"; an empty dir counts as ".".
std::string nearest_existing_dir(const std::string& dir) {
    fs::path at = fs::path(dir.empty() ? "." : dir).lexically_normal();
    for (;;) {
        struct stat st{};
        if (::stat(at.c_str(), &st) == 0) return at.string();
        if (!at.has_relative_path() || !at.has_parent_path()) return ".";
        at = at.parent_path();
    }
}

}  // namespace ptx::host
