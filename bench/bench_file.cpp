/*
 * Supplies the benchmarks' input: the text file is made only when first asked for, while the
 * option scripts and workload names can be listed without creating it.
 */
#include "bench_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "dos_text.h"

namespace ptx::bench {
namespace {

constexpr uint64_t kBytes = 8u << 20;

struct Owned {
    BenchFile file;
    Owned() {
        // A writable array, because mkstemp replaces the X's in place; afterwards it holds the
        // real path.
        char name[] = "/tmp/ptxbench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) throw std::runtime_error("cannot make the benchmark file");
        std::FILE* f = ::fdopen(fd, "wb");
        // Buffered bytes may reach the file only in fclose, so its result counts as part of the
        // write.
        if (!f || !write_dos_text(f, kBytes) || std::fclose(f) != 0)
            throw std::runtime_error("cannot write the benchmark file");
        file.path = name;
        file.bytes = kBytes;
    }
    ~Owned() { ::unlink(file.path.c_str()); }
};

}  // namespace

const BenchFile& bench_file() {
    // If the constructor throws, the static stays unbuilt and the next call tries again.
    static Owned owned;
    return owned.file;
}

std::span<const OptionSet> option_sets() {
    static constexpr OptionSet kSets[] = {
        {"strip_cr", "click 3; click 1"},
        {"strip_cr_tables", "click 3; click 9; click 1"},
        {"spaces_3", "click 5; type 6 3; click 1"},
        {"strip_cr_spaces_3", "click 3; click 5; type 6 3; click 1"},
        {"all_options", "click 3; click 9; click 5; type 6 3; click 7; click 1"},
    };
    // Static storage keeps the returned span valid after the call.
    return kSets;
}

std::vector<std::pair<std::string, std::string>> bench_workloads() {
    std::vector<std::pair<std::string, std::string>> files = {{"generated", ""}};
    if (const char* real = std::getenv("PTX_BENCH_REAL")) files.emplace_back("real", real);
    return files;
}

}  // namespace ptx::bench
