// Removable media: the device's own word, and directories that a host or a
// test marks so that files below them behave as if on a diskette.
#include "removable_media.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "syscalls.h"

namespace ptx::plat {
namespace {

// As many directories as a host or the environment names: a limit would
// leave some of them silently fixed.
struct Marks {
    std::vector<std::string> dirs;
    bool envRead = false;
};
Marks g_marks;

bool add_mark(const char* dir, std::size_t len) {
    if (len == 0) return true;  // an empty entry of the list marks nothing
    if (len >= PATH_MAX) return false;  // no such directory can exist
    try {
        g_marks.dirs.emplace_back(dir, len);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void read_env_once() {
    if (g_marks.envRead) return;
    g_marks.envRead = true;
    mark_removable_list(std::getenv("PLAINTX_REMOVABLE"));
}

// True when path lies in dir or below it; both are resolved paths.
bool below(const char* path, const char* dir) {
    std::size_t n = std::strlen(dir);
    while (n > 1 && dir[n - 1] == '/') --n;
    if (std::strncmp(path, dir, n) != 0) return false;
    return path[n] == 0 || path[n] == '/' || (n == 1 && dir[0] == '/');
}

// 1 or 0 as the attribute file says, -1 when it cannot be read.
int read_flag(const char* path) {
    const int fd = sys().open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    char c = 0;
    const ssize_t n = sys().read(fd, &c, 1);
    sys().close(fd);
    return n == 1 ? (c == '1') : -1;
}

enum class Answer { No, Yes, Unknown };

// Whether the path lies below a marked directory. Unknown when a path could
// not be resolved for another reason than not existing: the caller then
// takes the cautious answer, removable, since closing and reopening a file
// on a fixed disk costs time but never data.
Answer marked_removable(const char* utf8Path) {
    read_env_once();
    if (utf8Path == nullptr || g_marks.dirs.empty()) return Answer::No;
    char real[PATH_MAX];
    if (sys().realpath(utf8Path, real) == nullptr)
        return errno == ENOENT ? Answer::No : Answer::Unknown;
    Answer answer = Answer::No;
    for (const std::string& marked : g_marks.dirs) {
        char dir[PATH_MAX];
        if (sys().realpath(marked.c_str(), dir) == nullptr) {
            if (errno != ENOENT) answer = Answer::Unknown;
        } else if (below(real, dir)) {
            return Answer::Yes;
        }
    }
    return answer;
}

struct DeviceAnswer {
    dev_t dev;
    bool removable;
};
std::array<DeviceAnswer, 8> g_devices{};
std::size_t g_deviceCount = 0;

}  // namespace

bool mark_removable_list(const char* list) {
    if (list == nullptr) return true;
    // Every entry: one that cannot be marked is passed over, not taken for
    // the end of the list.
    bool all = true;
    for (const char* p = list;;) {
        const char* colon = std::strchr(p, ':');
        const std::size_t len = colon ? static_cast<std::size_t>(colon - p) : std::strlen(p);
        all = add_mark(p, len) && all;
        if (colon == nullptr) return all;
        p = colon + 1;
    }
}

bool mark_removable(const char* utf8Dir) {
    read_env_once();
    if (utf8Dir == nullptr) {
        g_marks.dirs.clear();
        return true;
    }
    return add_mark(utf8Dir, std::strlen(utf8Dir));
}

bool is_removable(const char* utf8Path) { return marked_removable(utf8Path) != Answer::No; }

bool device_is_removable(dev_t dev) {
    for (std::size_t i = 0; i < g_deviceCount; ++i) {
        if (g_devices[i].dev == dev) return g_devices[i].removable;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(dev), minor(dev));
    char node[PATH_MAX];
    if (sys().realpath(link, node) == nullptr) {
        // No block device behind it (tmpfs, overlay): fixed, and it stays so.
        if (errno == ENOENT && g_deviceCount < g_devices.size())
            g_devices[g_deviceCount++] = {dev, false};
        return false;
    }

    // A partition has a "partition" attribute; the removable flag belongs
    // to the disk, its parent directory.
    char attr[PATH_MAX + 32];
    std::snprintf(attr, sizeof attr, "%s/partition", node);
    struct stat st {};
    if (sys().stat(attr, &st) == 0) {
        if (char* slash = std::strrchr(node, '/')) *slash = 0;
    }
    std::snprintf(attr, sizeof attr, "%s/removable", node);
    const int flag = read_flag(attr);
    if (flag < 0) return true;  // cautious, as for the marks; not remembered
    if (g_deviceCount < g_devices.size()) g_devices[g_deviceCount++] = {dev, flag == 1};
    return flag == 1;
}

bool file_is_removable(dev_t dev, const char* utf8Path) {
    return is_removable(utf8Path) || device_is_removable(dev);
}

}  // namespace ptx::plat
