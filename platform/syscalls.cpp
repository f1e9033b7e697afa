// The live syscall table and its lookup by name.
#include "syscalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

namespace ptx::plat {
namespace {

// Thin adaptors: some libc entries are variadic or overloaded, and the table
// wants one plain signature per entry.
int os_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int os_close(int fd) { return ::close(fd); }
ssize_t os_read(int fd, void* buf, size_t count) { return ::read(fd, buf, count); }
ssize_t os_write(int fd, const void* buf, size_t count) { return ::write(fd, buf, count); }
off_t os_lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int os_ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int os_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int os_stat(const char* path, struct stat* st) { return ::stat(path, st); }
int os_unlink(const char* path) { return ::unlink(path); }
int os_rename(const char* from, const char* to) { return ::rename(from, to); }
int os_flock(int fd, int op) { return ::flock(fd, op); }
char* os_realpath(const char* path, char* resolved) { return ::realpath(path, resolved); }
int os_link(const char* from, const char* to) { return ::link(from, to); }
int os_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    return ::renameat2(fromDir, from, toDir, to, flags);
}
char* os_getcwd(char* buf, size_t size) { return ::getcwd(buf, size); }

// The initializers are positional and must follow the order of the members in Syscalls. os_rename
// and os_link have the same signature, so the compiler would not notice those two swapped.
constexpr Syscalls kDefaults = {
    os_open,   os_close,  os_read,  os_write,    os_lseek, os_ftruncate, os_fstat,  os_stat,
    os_unlink, os_rename, os_flock, os_realpath, os_link,  os_renameat2, os_getcwd,
};

// A name and the byte offset of its member in Syscalls: with the offset, one piece of code can
// read or write a pointer of whatever signature.
struct Entry {
    const char* name;
    std::size_t offset;
};

// The text and the offset come from the same token, so a name cannot point at another member's
// slot.
#define PTX_ENTRY(n) \
    Entry { #n, offsetof(Syscalls, n) }
constexpr Entry kEntries[] = {
    PTX_ENTRY(open),   PTX_ENTRY(close),     PTX_ENTRY(read),   PTX_ENTRY(write),
    PTX_ENTRY(lseek),  PTX_ENTRY(ftruncate), PTX_ENTRY(fstat),  PTX_ENTRY(stat),
    PTX_ENTRY(unlink), PTX_ENTRY(rename),    PTX_ENTRY(flock),  PTX_ENTRY(realpath),
    PTX_ENTRY(link),   PTX_ENTRY(renameat2), PTX_ENTRY(getcwd),
};
#undef PTX_ENTRY

// Syscalls holds nothing but pointers, so its size gives their count: 15 entries of 8 bytes are
// 120 on a 64-bit target. A member added without its line in kEntries stops the build.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) * sizeof(void*) == sizeof(Syscalls),
              "every table entry has a name");

// The copy that callers use and tests change; kDefaults stays constant, as the source for every
// restore.
Syscalls g_live = kDefaults;

const Entry* find(const char* name) {
    if (name == nullptr) return nullptr;
    for (const Entry& e : kEntries) {
        if (std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}

// Copies the pointer's bytes, since the members have different function types; a function pointer
// must be as large as a void*, as POSIX systems have it.
void* slot_value(const Syscalls& table, const Entry& e) {
    void* fn = nullptr;
    std::memcpy(&fn, reinterpret_cast<const char*>(&table) + e.offset, sizeof fn);
    return fn;
}

}  // namespace

Syscalls& sys() { return g_live; }

// Writes one slot and leaves the others as they are. Nothing checks the type behind fn: it must
// have the signature of the member it replaces.
bool syscall_set(const char* name, void* fn) {
    const Entry* e = find(name);
    if (e == nullptr) return false;
    if (fn == nullptr) fn = slot_value(kDefaults, *e);
    std::memcpy(reinterpret_cast<char*>(&g_live) + e->offset, &fn, sizeof fn);
    return true;
}

// Gives what is installed now, which may be a replacement; syscall_default gives the original
// whatever is installed.
void* syscall_get(const char* name) {
    const Entry* e = find(name);
    return e == nullptr ? nullptr : slot_value(g_live, *e);
}

void* syscall_default(const char* name) {
    const Entry* e = find(name);
    return e == nullptr ? nullptr : slot_value(kDefaults, *e);
}

const char* syscall_name(std::size_t index) {
    return index < sizeof(kEntries) / sizeof(kEntries[0]) ? kEntries[index].name : nullptr;
}

void syscall_reset_all() { g_live = kDefaults; }

}  // namespace ptx::plat
