// The line-end view's read: a file with LF line ends read through the view
// in the filter's 1024-byte blocks, on each expansion the processor runs,
// beside its CR LF twin read without the view, each also with the reads
// (and the expansion) made on the read-ahead's reader thread; and each
// expansion alone, over text in memory. On 8 MB of generated DOS text, and
// on PTX_BENCH_REAL=FILE (a CR LF file) too.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "dos_services.h"
#include "dos_text.h"
#include "lf_expanders.h"
#include "open_file.h"
#include "plaintx.h"

namespace {

using namespace ptx::plat;

constexpr uint16_t kBlock = 1024;  // what the filter asks of each read

std::string without_cr_before_lf(const std::string& dos) {
    std::string out;
    out.reserve(dos.size());
    for (std::size_t i = 0; i < dos.size(); ++i) {
        if (!(dos[i] == '\r' && i + 1 < dos.size() && dos[i + 1] == '\n')) out += dos[i];
    }
    return out;
}

// A text in a temporary file, removed at exit.
struct TextFile {
    std::string path;
    std::string bytes;
    explicit TextFile(std::string text) : bytes(std::move(text)) {
        char name[] = "/tmp/ptxbench-lf-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) throw std::runtime_error("cannot make the benchmark file");
        std::FILE* f = ::fdopen(fd, "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
            std::fclose(f) != 0)
            throw std::runtime_error("cannot write the benchmark file");
        path = name;
    }
    ~TextFile() { ::unlink(path.c_str()); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
};

// The CR LF text and its LF twin.
struct Twins {
    TextFile crlf;
    TextFile lf;
    explicit Twins(const std::string& dos) : crlf(dos), lf(without_cr_before_lf(dos)) {}
};

const Twins& generated() {
    static const Twins twins(ptx::bench::make_dos_text(8u << 20));
    return twins;
}

const Twins& real() {
    std::ifstream in(std::getenv("PTX_BENCH_REAL"), std::ios::binary);
    static const Twins twins(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    return twins;
}

// The workloads are made when a benchmark first runs, not while the
// program starts.
using Workload = const Twins& (*)();

// Reads the file to its end in the filter's blocks; the view bytes read.
uint64_t read_through(const std::string& path, bool view, bool onThread) {
    ptxplat_set_lf_view(view ? 1 : 0);
    ptxplat_set_read_thread(onThread ? 1 : 0);
    OFSTRUCT of{};
    const HFILE h = OpenFile(path.c_str(), &of, OF_READ);
    ptxplat_set_read_thread(0);
    ptxplat_set_lf_view(0);
    if (h <= 0) throw std::runtime_error("cannot open the benchmark file");
    static char block[kBlock];
    uint64_t total = 0;
    for (;;) {
        const DosResult r = Int21_Read(static_cast<uint16_t>(h), block, kBlock);
        if (r.carry) throw std::runtime_error("a read failed");
        total += r.ax;
        benchmark::DoNotOptimize(block);
        if (r.ax < kBlock) break;
    }
    Int21_Close(static_cast<uint16_t>(h));
    return total;
}

// The CR LF file without the view: what the view costs is measured from it.
void BM_ReadCrLfFile(benchmark::State& state, Workload workload, bool onThread) {
    const Twins* const twins = &workload();
    for (auto _ : state) benchmark::DoNotOptimize(read_through(twins->crlf.path, false, onThread));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * twins->crlf.bytes.size()));
}

// Its LF twin through the view, on one expansion; bytes are view bytes, the
// same count as the twin's.
void BM_ReadLfFileThroughView(benchmark::State& state, Workload workload,
                              const LfExpander* expander, bool onThread) {
    const Twins* const twins = &workload();
    const LfExpander& was = use_lf_expander(*expander);
    for (auto _ : state) benchmark::DoNotOptimize(read_through(twins->lf.path, true, onThread));
    use_lf_expander(was);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * twins->crlf.bytes.size()));
}

// The expansion alone: the LF text in memory into blocks of the filter's
// size, as the view makes them from its read-ahead.
void BM_Expand(benchmark::State& state, Workload workload, const LfExpander* expander) {
    const Twins* const twins = &workload();
    const std::string& lf = twins->lf.bytes;
    const auto* raw = reinterpret_cast<const uint8_t*>(lf.data());
    std::vector<uint8_t> block(kBlock);
    for (auto _ : state) {
        std::size_t i = 0;
        bool afterCr = false;
        while (i < lf.size()) {
            const LfExpanded e =
                expander->expand(raw + i, lf.size() - i, block.data(), kBlock, afterCr);
            benchmark::DoNotOptimize(block.data());
            i += e.taken;
            afterCr = e.afterCr;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * twins->crlf.bytes.size()));
}

void register_all(const char* name, Workload twins) {
    const std::string w = name;
    for (const bool onThread : {false, true}) {
        const std::string where = onThread ? "/thread" : "";
        benchmark::RegisterBenchmark(("BM_ReadCrLfFile/" + w + where).c_str(), BM_ReadCrLfFile, twins, onThread)
            ->Unit(benchmark::kMillisecond);
    }
    for (const LfExpander& e : lf_expanders()) {
        if (!e.supported()) continue;
        for (const bool onThread : {false, true}) {
            const std::string where = onThread ? "/thread" : "";
            benchmark::RegisterBenchmark(("BM_ReadLfFileThroughView/" + w + "/" + e.name + where).c_str(),
                                         BM_ReadLfFileThroughView, twins, &e, onThread)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("BM_Expand/" + w + "/" + e.name).c_str(), BM_Expand, twins,
                                     &e)
            ->Unit(benchmark::kMillisecond);
    }
}

const bool registered = [] {
    register_all("generated", generated);
    if (std::getenv("PTX_BENCH_REAL") != nullptr) register_all("real", real);
    return true;
}();

}  // namespace
