/*
 * Reads up to the asked number of bytes from a file's start, going on after short reads until the
 * buffer is full or the input ends.
 */
#include "import/file_head.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ptx::host {

FileHead read_file_head(const std::string& path, std::size_t size) {
    FileHead head;
    head.bytes.resize(size);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t n = 0;
    if (fd >= 0) {
        while (n < size) {
            const ssize_t r = ::read(fd, head.bytes.data() + n, size - n);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            n += static_cast<std::size_t>(r);
        }
        ::close(fd);
    }
    // A file of exactly size bytes counts as incomplete, since its end was not seen.
    head.complete = n < size;
    head.bytes.resize(n);
    return head;
}

}  // namespace ptx::host
