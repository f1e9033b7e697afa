/*
 * Builds the tests' data, files and records, and reads back what they left behind. Files go
 * through plain C++ streams, apart from the calls under test. Disk-full failures come from a
 * replaced "write" entry in the platform's call table, which works on one shared counter, g_room,
 * so only one FullDisk may be alive at a time.
 */
#include "wfs_test_support.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "open_file.h"
#include "plaintx.h"
#include "removable_media.h"
#include "syscalls.h"

namespace wfs_test {

Bytes pattern(std::size_t size, uint32_t seed) {
    Bytes out(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
        // A linear congruential step; the output takes bits from 16 up because the low bits of
        // such a generator repeat quickly. A shorter pattern is a prefix of a longer one with the
        // same seed.
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>((x >> 16) ^ i);
    }
    return out;
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::optional<Bytes> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // An empty file gives an empty vector, distinct from nullopt.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

FileSpec make_spec(const std::string& path, uint16_t flags) {
    FileSpec spec{};
    // Refusing equality too leaves room for the terminating NUL copied below.
    if (path.size() >= FS_FULLNAME_SIZE) {
        throw std::runtime_error("path too long for a record: " + path);
    }
    std::memcpy(spec.fullName, path.c_str(), path.size() + 1);
    spec.flags = flags;
    return spec;
}

uint32_t handle_position(uint16_t handle) {
    uint32_t pos = 0xFFFFFFFFu;
    // Moving by 0 from the current position (origin 1) only reports it; 0xFFFFFFFF marks failure.
    if (DOS_LSEEK(handle, 0, 1, &pos) != 0) {
        return 0xFFFFFFFFu;
    }
    return pos;
}

std::size_t open_fd_count() {
    std::size_t n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) {
        return 0;
    }
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') {
            ++n;
        }
    }
    closedir(d);
    return n - 1;  // the directory stream's own descriptor
}

void reset_platform() {
    ptx::plat::syscall_reset_all();
    ptx::plat::mark_removable(nullptr);
    ptxplat_set_file_prompt(nullptr, nullptr);
}

namespace {
std::size_t g_room = 0;

ssize_t write_until_full(int fd, const void* buf, size_t count) {
    if (g_room == 0) {
        errno = ENOSPC;
        return -1;
    }
    // With room 120, a write of 300 passes 120 bytes on and returns a short count; the next call
    // fails with ENOSPC.
    const size_t n = std::min(count, g_room);
    g_room -= n;
    auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(
        ptx::plat::syscall_default("write"));
    return real(fd, buf, n);
}
}  // namespace

FullDisk::FullDisk(std::size_t room) {
    g_room = room;
    ptx::plat::syscall_set("write", reinterpret_cast<void*>(&write_until_full));
}

FullDisk::~FullDisk() { ptx::plat::syscall_set("write", nullptr); }

}  // namespace wfs_test
