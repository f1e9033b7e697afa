// The module's read path: a file larger than the last-level cache read to its
// end in the filter's 1024-byte blocks through a DOS handle (the read-ahead
// behind it), beside what the system gives without the module: read(2) into
// one buffer of each size, the blocks copied out of it, and a read-only
// mapping read in windows, with and without prefetching a few KiB ahead of
// the block being copied. Each block is looked at (its CRs counted) as the
// filter would, so that work on one block can overlap the memory traffic of
// the next. 128 MB of generated DOS text, and PTX_BENCH_REAL=FILE too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "dos_services.h"
#include "dos_text.h"
#include "open_file.h"

namespace {

using namespace ptx::plat;

constexpr uint16_t kBlock = 1024;  // what the filter asks of each read

// A generated text in a temporary file, removed at exit.
struct GeneratedFile {
    std::string path;
    GeneratedFile() {
        char name[] = "/tmp/ptxbench-read-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) throw std::runtime_error("cannot make the benchmark file");
        std::FILE* f = ::fdopen(fd, "wb");
        if (!f || !ptx::bench::write_dos_text(f, 128u << 20) || std::fclose(f) != 0)
            throw std::runtime_error("cannot write the benchmark file");
        path = name;
    }
    ~GeneratedFile() { ::unlink(path.c_str()); }
    GeneratedFile(const GeneratedFile&) = delete;
    GeneratedFile& operator=(const GeneratedFile&) = delete;
};

const std::string& generated() {
    static const GeneratedFile file;
    return file.path;
}

const std::string& real() {
    static const std::string path = std::getenv("PTX_BENCH_REAL");
    return path;
}

using Workload = const std::string& (*)();

uint64_t file_size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat the benchmark file");
    return static_cast<uint64_t>(st.st_size);
}

// The filter's look at a block.
uint64_t look_at(const char* block, std::size_t n) {
    benchmark::DoNotOptimize(block);
    return static_cast<uint64_t>(std::count(block, block + n, '\r'));
}

// Through the module: OpenFile, then DOS reads of a block until a short one.
void BM_DosReads(benchmark::State& state, Workload workload) {
    const std::string& path = workload();
    static char block[kBlock];
    for (auto _ : state) {
        OFSTRUCT of{};
        const HFILE h = OpenFile(path.c_str(), &of, OF_READ);
        if (h <= 0) throw std::runtime_error("cannot open the benchmark file");
        uint64_t crs = 0;
        for (;;) {
            const DosResult r = Int21_Read(static_cast<uint16_t>(h), block, kBlock);
            if (r.carry) throw std::runtime_error("a read failed");
            crs += look_at(block, r.ax);
            if (r.ax < kBlock) break;
        }
        Int21_Close(static_cast<uint16_t>(h));
        benchmark::DoNotOptimize(crs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size(path)));
}

// read(2) into one buffer of state.range(0) bytes, the blocks copied out.
void BM_SystemReads(benchmark::State& state, Workload workload) {
    const std::string& path = workload();
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto buf = std::make_unique<char[]>(size);
    static char block[kBlock];
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open the benchmark file");
        uint64_t crs = 0;
        ssize_t n = 0;
        while ((n = ::read(fd, buf.get(), size)) > 0) {
            for (ssize_t at = 0; at < n; at += kBlock) {
                const std::size_t k = std::min<std::size_t>(kBlock, static_cast<std::size_t>(n - at));
                std::memcpy(block, buf.get() + at, k);
                crs += look_at(block, k);
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(crs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size(path)));
}

// A read-only mapping in windows of state.range(0) bytes, the blocks copied
// out of it, each copy prefetching state.range(1) bytes ahead (0: none).
void BM_MappedWindows(benchmark::State& state, Workload workload) {
    const std::string& path = workload();
    const auto window = static_cast<uint64_t>(state.range(0));
    const auto ahead = static_cast<std::size_t>(state.range(1));
    const uint64_t size = file_size(path);
    static char block[kBlock];
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open the benchmark file");
        uint64_t crs = 0;
        for (uint64_t base = 0; base < size; base += window) {
            const auto len = static_cast<std::size_t>(std::min(window, size - base));
            void* m = ::mmap(nullptr, len, PROT_READ, MAP_SHARED | MAP_POPULATE, fd,
                             static_cast<off_t>(base));
            if (m == MAP_FAILED) throw std::runtime_error("cannot map the benchmark file");
            const char* p = static_cast<const char*>(m);
            for (std::size_t at = 0; at < len; at += kBlock) {
                const std::size_t k = std::min<std::size_t>(kBlock, len - at);
                if (ahead != 0) {
                    for (std::size_t i = at + ahead; i < at + ahead + k && i < len; i += 64)
                        __builtin_prefetch(p + i, 0, 3);
                }
                std::memcpy(block, p + at, k);
                crs += look_at(block, k);
            }
            ::munmap(m, len);
        }
        ::close(fd);
        benchmark::DoNotOptimize(crs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void register_all(const char* name, Workload workload) {
    const std::string w = name;
    benchmark::RegisterBenchmark(("BM_DosReads/" + w).c_str(), BM_DosReads, workload)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_SystemReads/" + w).c_str(), BM_SystemReads, workload)
        ->Arg(16 << 10)
        ->Arg(64 << 10)
        ->Arg(256 << 10)
        ->Arg(1 << 20)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_MappedWindows/" + w).c_str(), BM_MappedWindows, workload)
        ->Args({1 << 20, 0})
        ->Args({1 << 20, 4 << 10})
        ->Args({4 << 20, 4 << 10})
        ->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
    register_all("generated", generated);
    if (std::getenv("PTX_BENCH_REAL") != nullptr) register_all("real", real);
    return true;
}();

}  // namespace
