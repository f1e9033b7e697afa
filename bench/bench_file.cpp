#include "bench_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "dos_text.h"

namespace ptx::bench {
namespace {

constexpr uint64_t kBytes = 8u << 20;

struct Owned {
    BenchFile file;
    Owned() {
        char name[] = "/tmp/ptxbench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) throw std::runtime_error("cannot make the benchmark file");
        std::FILE* f = ::fdopen(fd, "wb");
        if (!f || !write_dos_text(f, kBytes) || std::fclose(f) != 0)
            throw std::runtime_error("cannot write the benchmark file");
        file.path = name;
        file.bytes = kBytes;
    }
    ~Owned() { ::unlink(file.path.c_str()); }
};

}  // namespace

const BenchFile& bench_file() {
    static Owned owned;
    return owned.file;
}

}  // namespace ptx::bench
