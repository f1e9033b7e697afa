// The file the benchmarks import: 8 MB of generated DOS text in a temporary
// file, written once per process and removed at exit.
#pragma once

#include <cstdint>
#include <string>

namespace ptx::bench {

struct BenchFile {
    std::string path;
    uint64_t bytes = 0;
};

const BenchFile& bench_file();

}  // namespace ptx::bench
