// The glyph pairing on each of its kernels: the file's pieces closed up, the
// text paired with them in tokens of 4096 bytes (and along the file's bytes
// with only their line feeds left out, where a kernel pairs so), and the whole of it reading
// the file as an import does. The text is the bench file as the filter makes
// it with every option off (line feeds gone, converted) and with --spaces 3
// (a run of three or more spaces a tab as well); PTX_BENCH_REAL=FILE adds
// that file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_file.h"
#include "encoding/code_page_lookup.h"
#include "import/original_text.h"
#include "import/pairing_kernels.h"

namespace {

using ptx::host::PairingKernel;

struct Workload {
    std::string name, path, file, plainText, spacesText;
};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The text as the filter gives it, near enough for the pairing's sake.
std::string filtered(const std::string& file, bool spacesAsTabs) {
    const ptx::host::ByteTable& view = *ptx::host::oem_to_ansi_table(437);
    std::string text;
    text.reserve(file.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        const auto b = static_cast<unsigned char>(file[i]);
        if (b == '\n') continue;
        if (b == ' ' && spacesAsTabs) {
            std::size_t k = 1;
            while (i + k < file.size() && file[i + k] == ' ') ++k;
            if (k >= 3) {
                text.push_back('\t');
                i += k - 1;
                continue;
            }
        }
        text.push_back(static_cast<char>(view[b]));
    }
    return text;
}

std::vector<std::string> workload_names() {
    std::vector<std::string> names{"generated"};
    if (std::getenv("PTX_BENCH_REAL") != nullptr) names.emplace_back("real");
    return names;
}

// Made when a benchmark first runs, not while the program starts.
const Workload& workload(std::size_t k) {
    static const std::vector<Workload> all = [] {
        std::vector<Workload> w;
        w.push_back({"generated", ptx::bench::bench_file().path, {}, {}, {}});
        if (const char* real = std::getenv("PTX_BENCH_REAL"))
            w.push_back({"real", real, {}, {}, {}});
        for (auto& one : w) {
            one.file = read_all(one.path);
            one.plainText = filtered(one.file, false);
            one.spacesText = filtered(one.file, true);
        }
        return w;
    }();
    return all[k];
}

// Closes the file up in pieces as the import reads them: all that the
// pairing leaves out (closeUp), or only the line feeds (closeUpLineFeeds).
void close_up_with(benchmark::State& state, ptx::host::CloseUp closeUp, std::size_t k) {
    const Workload* w = &workload(k);
    constexpr std::size_t kPiece = 1 << 16;
    std::vector<uint8_t> out(kPiece + 64);
    const auto* p = reinterpret_cast<const uint8_t*>(w->file.data());
    for (auto _ : state) {
        for (std::size_t at = 0; at < w->file.size(); at += kPiece) {
            benchmark::DoNotOptimize(closeUp(p + at, std::min(kPiece, w->file.size() - at), out.data()));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w->file.size()));
}

void close_up(benchmark::State& state, const PairingKernel* kernel, std::size_t k) {
    close_up_with(state, kernel->closeUp, k);
}

void close_up_line_feeds(benchmark::State& state, const PairingKernel* kernel, std::size_t k) {
    close_up_with(state, kernel->closeUpLineFeeds, k);
}

// Pairs the text against the file as `closeUp` leaves it, in memory, so that
// only `pairStep` is timed: the closed-up file for the plain pairing, the
// file with only its line feeds left out for the pairing along its bytes.
void pair_with(benchmark::State& state, ptx::host::CloseUp closeUp, ptx::host::Pair pairStep, std::size_t k,
               bool spaces) {
    const Workload* w = &workload(k);
    const std::string& text = spaces ? w->spacesText : w->plainText;
    std::vector<uint8_t> file(w->file.size() + 64);
    const std::size_t m = closeUp(reinterpret_cast<const uint8_t*>(w->file.data()), w->file.size(), file.data());
    const ptx::host::ByteTable& view = *ptx::host::oem_to_ansi_table(437);
    std::vector<uint8_t> out(4096);
    const auto* t = reinterpret_cast<const uint8_t*>(text.data());
    for (auto _ : state) {
        std::size_t j = 0;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = std::min<std::size_t>(4096, text.size() - i);
            const auto p = pairStep(t + i, n, file.data() + j, m - j, view, out.data());
            if (p.text == 0) {
                state.SkipWithError("the text did not pair");
                return;
            }
            i += p.text;
            j += p.file;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void pair(benchmark::State& state, const PairingKernel* kernel, std::size_t k, bool spaces) {
    pair_with(state, kernel->closeUp, kernel->pair, k, spaces);
}

void pair_along(benchmark::State& state, const PairingKernel* kernel, std::size_t k, bool spaces) {
    pair_with(state, kernel->closeUpLineFeeds, kernel->pairAlong, k, spaces);
}


// As the import runs it: the file read in pieces beside the tokens.
void original_text(benchmark::State& state, const PairingKernel* kernel, std::size_t k) {
    const Workload* w = &workload(k);
    const ptx::host::PairingKernel& was = ptx::host::use_pairing_kernel(*kernel);
    const std::string& text = w->plainText;
    std::vector<uint8_t> out(4096);
    const auto* t = reinterpret_cast<const uint8_t*>(text.data());
    for (auto _ : state) {
        ptx::host::OriginalText original(w->path, *ptx::host::oem_to_ansi_table(437));
        for (std::size_t i = 0; i < text.size(); i += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, text.size() - i);
            if (original.pair({t + i, n}, out.data()) != n) {
                state.SkipWithError("the text did not pair");
                break;
            }
        }
    }
    ptx::host::use_pairing_kernel(was);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w->file.size()));
}

const bool registered = [] {
    for (const auto& kernel : ptx::host::pairing_kernels()) {
        if (!kernel.supported()) continue;
        const auto names = workload_names();
        for (std::size_t w = 0; w < names.size(); ++w) {
            const std::string at = std::string(kernel.name) + "/" + names[w];
            benchmark::RegisterBenchmark(("pairing_close_up/" + at).c_str(), close_up, &kernel, w)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("pairing_pair/" + at + "/none").c_str(), pair, &kernel, w,
                                         false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("pairing_pair/" + at + "/spaces3").c_str(), pair, &kernel,
                                         w, true)
                ->Unit(benchmark::kMillisecond);
            if (kernel.pairAlong != nullptr) {
                benchmark::RegisterBenchmark(("pairing_close_up_line_feeds/" + at).c_str(),
                                             close_up_line_feeds, &kernel, w)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("pairing_pair_along/" + at + "/none").c_str(),
                                             pair_along, &kernel, w, false)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("pairing_pair_along/" + at + "/spaces3").c_str(),
                                             pair_along, &kernel, w, true)
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark(("pairing_original_text/" + at).c_str(), original_text,
                                         &kernel, w)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
