/*
 * Splits a byte stream into names at a newline or zero byte, carrying an unfinished name from one
 * chunk to the next.
 */
#include "import/name_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ptx::host {

bool read_name_list(const std::string& path, bool nulSeparated, std::vector<std::string>* names,
                    std::string* error) {
    const bool stdinList = path == "-";
    const int fd = stdinList ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "--files-from " + path + ": " + std::strerror(errno);
        return false;
    }
    const char end = nulSeparated ? '\0' : '\n';
    auto add = [&](std::string& name) {
        // Only in line mode: in a zero-separated list a final CR belongs to the name.
        if (!nulSeparated && !name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) names->push_back(std::move(name));
        // Gives the moved-from string a known empty state before the next name is built in it.
        name.clear();
    };
    std::string name;
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = "--files-from " + path + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == end) add(name);
            else name.push_back(chunk[i]);
        }
    }
    // The last name may lack its terminator; after one, this adds nothing.
    add(name);
    // Standard input belongs to the process and stays open.
    if (!stdinList) ::close(fd);
    return ok;
}

}  // namespace ptx::host
