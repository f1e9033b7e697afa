// Shared helpers of the file support library's tests: a scratch directory
// per test, files made and read behind the library's back, records, and
// counts of what is open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "wfs.h"

namespace wfs_test {

using Bytes = std::vector<uint8_t>;

// A fresh directory, removed with everything in it at the end of its scope.
using TempDir = ptx::test::TempDir;

// Deterministic, position-dependent content: no two nearby bytes alike.
Bytes pattern(std::size_t size, uint32_t seed = 1);

void write_file(const std::string& path, const Bytes& bytes);
std::optional<Bytes> read_file(const std::string& path);  // nullopt when missing
bool file_exists(const std::string& path);

// A record naming path (ANSI; the tests use plain ASCII unless they say so).
FileSpec make_spec(const std::string& path, uint16_t flags = 0);

// Where the handle stands, asked of DOS without moving it.
uint32_t handle_position(uint16_t handle);

// Descriptors this process holds open.
std::size_t open_fd_count();

// Puts every platform setting a test may change back to its default.
void reset_platform();

// A disk that takes `room` more bytes and then is full: while installed as
// the "write" system call it writes at most that many bytes in all, then
// fails with ENOSPC. The destructor puts the real call back.
class FullDisk {
public:
    explicit FullDisk(std::size_t room);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};

}  // namespace wfs_test
