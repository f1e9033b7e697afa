// The import's hot loops: the character source taking every byte of a file,
// the token loop under each option set, and each kernel's passes under each
// option set (against the character loop alone), measured on 8 MB of
// generated DOS text through the filter's own entry points (no module
// loading). PTX_BENCH_REAL=FILE adds the kernel runs on that file too (the
// bench script builds one from real DOS files).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_file.h"
#include "character_source.h"
#include "local_heap.h"
#include "plain_runs.h"
#include "scan_kernels.h"
#include "scripted_user.h"

namespace {

// One import, open for the length of a benchmark iteration. An empty script
// means no user: no dialog, every option off, no preamble.
class Import {
public:
    Import(const std::string& path, const std::string& script) {
        if (!script.empty()) {
            user_ = std::make_unique<ptx::ScriptedUser>(*ptx::ScriptedUser::parse(script, nullptr));
            const PtxUser view = user_->user();
            ptxplat_set_user(&view);
        } else {
            ptxplat_set_user(nullptr);
        }
        FileSpec spec;
        std::memset(&spec, 0, sizeof spec);
        std::strncpy(spec.fullName, path.c_str(), FS_FULLNAME_SIZE - 1);
        const uint16_t status = OPENTEXTIMPORT(&spec, &handle_, nullptr, 0);
        ptxplat_set_user(nullptr);
        if (status != 0) throw std::runtime_error("the import did not open: " + std::to_string(status));
    }
    ~Import() { CLOSETEXTIMPORT(handle_); }
    Import(const Import&) = delete;
    Import& operator=(const Import&) = delete;

    uint16_t handle() const { return handle_; }
    ImportState* state() const { return reinterpret_cast<ImportState*>(ptx::plat::near_ptr(handle_)); }

private:
    std::unique_ptr<ptx::ScriptedUser> user_;
    uint16_t handle_ = 0;
};

void BM_CharacterSource(benchmark::State& state) {
    const ptx::bench::BenchFile& file = ptx::bench::bench_file();
    for (auto _ : state) {
        Import import(file.path, "");
        ImportState* s = import.state();
        uint64_t sum = 0;
        for (int16_t c; (c = getChar(s)) != END_MARKER;) sum += static_cast<uint64_t>(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_CharacterSource)->Unit(benchmark::kMillisecond);

void token_loop(benchmark::State& state, const char* script) {
    const ptx::bench::BenchFile& file = ptx::bench::bench_file();
    const uint16_t bufSize = static_cast<uint16_t>(state.range(0));
    std::vector<uint8_t> buffer(bufSize);
    for (auto _ : state) {
        Import import(file.path, script);
        uint64_t tokens = 0;
        for (;;) {
            const uint16_t code = GETTEXTIMPORTTOKEN(import.handle(), buffer.data(), bufSize);
            ++tokens;
            if (code == IT_END_OF_FILE || code == IT_ERROR) break;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
}

// Option sets as the dialog gets them: box 3 removes extra carriage returns,
// box 9 keeps tables, box 5 with field 6 turns spaces into tabs, box 7 is
// monospace, 1 is OK.
BENCHMARK_CAPTURE(token_loop, no_dialog, "")->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(token_loop, options_off, "click 1")->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(token_loop, strip_cr, "click 3; click 1")->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(token_loop, strip_cr_tables, "click 3; click 9; click 1")->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(token_loop, spaces_to_tab, "click 5; type 6 3; click 1")->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(token_loop, monospace, "click 7; click 1")->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(token_loop, all_options, "click 3; click 9; click 5; type 6 4; click 7; click 1")
    ->Arg(82)->Arg(4096)->Unit(benchmark::kMillisecond);

// One kernel's passes (or, with kernel null, the character loop alone)
// under one option set, the whole import in 32768-byte calls as the plaintx
// command makes them.
void kernel_pass(benchmark::State& state, const ptx::filter::ScanKernel* kernel, const char* script,
                 std::string path, uint64_t bytes) {
    if (kernel && !kernel->supported()) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    const ptx::filter::ScanKernel& was = ptx::filter::activeScanKernel();
    if (kernel) ptx::filter::useScanKernel(*kernel);
    const bool runs = ptx::filter::setPlainRuns(kernel != nullptr);
    std::vector<uint8_t> buffer(32768);
    for (auto _ : state) {
        Import import(path, script);
        for (;;) {
            const uint16_t code = GETTEXTIMPORTTOKEN(import.handle(), buffer.data(), 32768);
            if (code == IT_END_OF_FILE || code == IT_ERROR) break;
        }
        benchmark::ClobberMemory();
    }
    ptx::filter::setPlainRuns(runs);
    ptx::filter::useScanKernel(was);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

const int kKernelPasses = [] {
    for (const auto& [fileName, filePath] : ptx::bench::bench_workloads()) {
        for (const auto& set : ptx::bench::option_sets()) {
            std::vector<const ptx::filter::ScanKernel*> kernels = {nullptr};
            for (const auto& kernel : ptx::filter::scanKernels()) kernels.push_back(&kernel);
            for (const ptx::filter::ScanKernel* kernel : kernels) {
                const std::string name = std::string("kernel_pass/") + fileName + "/" + set.name + "/" +
                                         (kernel ? kernel->name : "character_loop");
                const std::string path = filePath;
                const char* script = set.script;
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                    std::string p = path;
                    uint64_t bytes = 0;
                    if (p.empty()) {
                        p = ptx::bench::bench_file().path;
                        bytes = ptx::bench::bench_file().bytes;
                    } else if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
                        std::fseek(f, 0, SEEK_END);
                        bytes = static_cast<uint64_t>(std::ftell(f));
                        std::fclose(f);
                    }
                    kernel_pass(state, kernel, script, p, bytes);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    return 0;
}();

}  // namespace
