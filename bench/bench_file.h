// The file the benchmarks import: 8 MB of generated DOS text in a temporary
// file, written once per process and removed at exit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ptx::bench {

struct BenchFile {
    std::string path;
    uint64_t bytes = 0;
};

const BenchFile& bench_file();

// The option sets the kernel benchmarks time, by name, each as the script
// that answers the options dialog with it (box 3 removes extra carriage
// returns, box 9 keeps tables, box 5 with field 6 turns spaces into tabs,
// box 7 is monospace, 1 is OK).
struct OptionSet {
    const char* name;
    const char* script;
};
std::span<const OptionSet> option_sets();

// The files the kernel benchmarks read, by name: "generated" (an empty path:
// bench_file()) and "real" when PTX_BENCH_REAL names a file.
std::vector<std::pair<std::string, std::string>> bench_workloads();

}  // namespace ptx::bench
