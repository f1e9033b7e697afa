// What an import notes of its input before it starts, to tell afterwards
// whether the file changed under it (cut short, grown, rewritten).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace ptx::host {

struct FileState {
    mode_t mode = 0;
    uint64_t size = 0;
    timespec mtime{};
    dev_t device = 0;
    ino_t inode = 0;
};

// The state of the file at path (following links); nullopt when there is none.
std::optional<FileState> file_state(const std::string& path);

// Whether two states are of the same file.
bool same_file(const FileState& a, const FileState& b);

// How the file changed between two states, in words ("it shrank from 500 to
// 257 bytes"); nullopt when it did not, or when it could not be looked at
// before.
std::optional<std::string> file_change(const std::optional<FileState>& before,
                                       const std::optional<FileState>& after);

}  // namespace ptx::host
