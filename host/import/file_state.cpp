/*
 * Describes a file by what stat tells of it, and words the difference between two such
 * descriptions, one taken before a piece of work and one after.
 */
#include "import/file_state.h"

#include <sys/stat.h>

namespace ptx::host {

std::optional<FileState> file_state(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileState s;
    s.mode = st.st_mode;
    s.size = static_cast<uint64_t>(st.st_size);
    s.mtime = st.st_mtim;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    return s;
}

bool same_file(const FileState& a, const FileState& b) { return a.device == b.device && a.inode == b.inode; }

std::optional<std::string> file_change(const std::optional<FileState>& before,
                                       const std::optional<FileState>& after) {
    // With no state from before there is nothing to compare, so even a file that has appeared
    // since counts as unchanged.
    if (!before) return std::nullopt;
    if (!after) return std::string("the file was removed");
    // A removable disk put back may be another device and the file another
    // inode: only what the file holds counts.
    if (after->size < before->size) {
        return "the file shrank from " + std::to_string(before->size) + " to " + std::to_string(after->size) + " bytes";
    }
    if (after->size > before->size) {
        return "the file grew from " + std::to_string(before->size) + " to " + std::to_string(after->size) + " bytes";
    }
    // The sizes are equal here, so a rewrite of the same length shows only in the modification
    // time, compared down to the nanosecond.
    if (after->mtime.tv_sec != before->mtime.tv_sec || after->mtime.tv_nsec != before->mtime.tv_nsec) {
        return std::string("the file was changed");
    }
    return std::nullopt;
}

}  // namespace ptx::host
