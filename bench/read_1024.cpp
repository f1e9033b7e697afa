// The floor under the import's speed: a program that does nothing but read a
// file 1024 bytes at a time, one system call per block, the block size the
// filter asks for. It prints the byte count so a run can be checked against
// the file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_1024 FILE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "read_1024: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    unsigned char block[1024];
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "read_1024: %s: %s\n", argv[1], std::strerror(errno));
            ::close(fd);
            return 1;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
    }
    ::close(fd);
    std::printf("%llu bytes\n", static_cast<unsigned long long>(total));
    return 0;
}
