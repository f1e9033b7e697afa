// Every call that reaches the operating system goes through this one table,
// so a test can replace any entry by name (to fail the Nth call, say) and put
// it back. Nothing else in the layer calls the OS directly.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace ptx::plat {

struct Syscalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buf, size_t count);
    ssize_t (*write)(int fd, const void* buf, size_t count);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*ftruncate)(int fd, off_t length);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*unlink)(const char* path);
    int (*rename)(const char* from, const char* to);
    int (*flock)(int fd, int op);
    char* (*realpath)(const char* path, char* resolved);
    int (*link)(const char* from, const char* to);
    // renameat2(2); RENAME_NOREPLACE gives a rename that never replaces.
    int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
    char* (*getcwd)(char* buf, size_t size);
};

// The live table. Platform code calls through it: sys().read(...).
Syscalls& sys();

// Replace the entry called `name` ("open", "read", ...) with fn, or restore
// the default when fn is null. Returns false for an unknown name.
bool syscall_set(const char* name, void* fn);
void* syscall_get(const char* name);
void* syscall_default(const char* name);
// Names in table order; null after the last. For loops over every entry.
const char* syscall_name(std::size_t index);
void syscall_reset_all();

}  // namespace ptx::plat
