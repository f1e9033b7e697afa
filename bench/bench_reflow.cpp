// The reflow's line measure, its quick path and the per-character one, and
// the whole reflow writer, on the lines of 8 MB of generated DOS text read
// as code page 437 (the engine's UTF-8 lines); the writer on the file
// PTX_BENCH_REAL names as well.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_file.h"
#include "dos_text.h"
#include "encoding/code_page_lookup.h"
#include "plaintx.h"
#include "reflow/line_masks.h"
#include "reflow/layout_rules.h"
#include "reflow/line_shape.h"
#include "reflow/reflow_engine.h"
#include "reflow/reflow_writer.h"
#include "writers/token_writer.h"

namespace {

namespace reflow = ptx::host::reflow;

const std::string& text() {
    static const std::string t = ptx::bench::make_dos_text(8u << 20);
    return t;
}

// The text's lines without their line ends, bytes above 127 as the
// two-byte UTF-8 of a Latin letter (what matters here is that they are not ASCII).
const std::vector<std::string>& lines() {
    static const std::vector<std::string> ls = [] {
        std::vector<std::string> out(1);
        for (const char c : text()) {
            if (c == '\r') continue;
            if (c == '\n') {
                out.emplace_back();
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                out.back() += "\xC3\xA9";
            } else {
                out.back() += c;
            }
        }
        return out;
    }();
    return ls;
}

// Only the lines of printable ASCII, those the quick path reads.
const std::vector<std::string>& ascii_lines() {
    static const std::vector<std::string> ls = [] {
        std::vector<std::string> out;
        for (const auto& l : lines()) {
            bool ascii = true;
            for (const char c : l) ascii &= c >= 0x20 && c < 0x7F;
            if (ascii) out.push_back(l);
        }
        return out;
    }();
    return ls;
}

template <reflow::LineShape (*Measure)(std::string_view), const std::vector<std::string>& (*Lines)()>
void BM_MeasureLine(benchmark::State& state) {
    std::size_t bytes = 0;
    for (const auto& l : Lines()) bytes += l.size() + 2;
    for (auto _ : state) {
        for (const auto& l : Lines()) benchmark::DoNotOptimize(Measure(l));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["lines"] = static_cast<double>(Lines().size());
}
BENCHMARK_TEMPLATE(BM_MeasureLine, reflow::measure_line, lines)->Name("reflow/measure_line/all");
BENCHMARK_TEMPLATE(BM_MeasureLine, reflow::measure_line_per_character, lines)
    ->Name("reflow/measure_line_per_character/all");
BENCHMARK_TEMPLATE(BM_MeasureLine, reflow::measure_line, ascii_lines)->Name("reflow/measure_line/ascii");
BENCHMARK_TEMPLATE(BM_MeasureLine, reflow::measure_line_per_character, ascii_lines)
    ->Name("reflow/measure_line_per_character/ascii");

// The same lines as the file has them, code page 437 bytes, measured from
// the bytes under each kernel of the line masks (a line the masks do not
// read, with a tab or a control character, falls to the measure of every
// character as the writer's does).
const std::vector<std::string>& byte_lines() {
    static const std::vector<std::string> ls = [] {
        std::vector<std::string> out(1);
        for (const char c : text()) {
            if (c == '\r') continue;
            if (c == '\n') out.emplace_back();
            else out.back() += c;
        }
        return out;
    }();
    return ls;
}

void BM_MeasureLineBytes(benchmark::State& state) {
    const reflow::LineMaskKernel& kernel = reflow::line_mask_kernels()[static_cast<std::size_t>(state.range(0))];
    if (!kernel.supported()) {
        state.SkipWithError("kernel not supported here");
        return;
    }
    const reflow::LineMaskKernel& was = reflow::use_line_mask_kernel(kernel);
    const reflow::ByteCharacters chars = reflow::byte_characters(*ptx::host::code_page_unicode(437));
    std::size_t bytes = 0, quick = 0;
    for (const auto& l : byte_lines()) {
        bytes += l.size() + 2;
        reflow::LineShape shape;
        quick += reflow::measure_line_bytes({reinterpret_cast<const uint8_t*>(l.data()), l.size()}, chars, shape);
    }
    for (auto _ : state) {
        for (const auto& l : byte_lines()) {
            reflow::LineShape shape;
            if (!reflow::measure_line_bytes({reinterpret_cast<const uint8_t*>(l.data()), l.size()}, chars, shape)) {
                shape = reflow::measure_line_per_character(l);
            }
            benchmark::DoNotOptimize(shape);
        }
    }
    reflow::use_line_mask_kernel(was);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetLabel(std::string(kernel.name));
    state.counters["lines"] = static_cast<double>(byte_lines().size());
    state.counters["from_masks"] = static_cast<double>(quick);
}
BENCHMARK(BM_MeasureLineBytes)->Name("reflow/measure_line_bytes")->DenseRange(0, 2);

// The engine's thread alone: the lines of a file measured beforehand, as
// the measurers leave them (their facts and each line's signs with the
// next, in batches of 2048 lines), pushed and decided.
class NullSink final : public reflow::LineSink {
public:
    void line(uint64_t, std::string_view, reflow::LineBreakDecision after) override { benchmark::DoNotOptimize(after); }
    void decided(uint64_t, std::span<const reflow::LineBreakDecision> after) override {
        benchmark::DoNotOptimize(after.data());
    }
};

void reflow_engine(benchmark::State& state, const std::string& file) {
    const reflow::ByteCharacters chars = reflow::byte_characters(*ptx::host::code_page_unicode(437));
    std::vector<reflow::LineShape> shapes;
    for (std::size_t i = 0; i < file.size();) {
        const std::size_t end = std::min(file.find('\r', i), file.size());
        const std::string line = file.substr(i, end - i);
        reflow::LineShape shape;
        if (!reflow::measure_line_bytes({reinterpret_cast<const uint8_t*>(line.data()), line.size()}, chars, shape)) {
            shape = reflow::measure_line_per_character(line);
        }
        shapes.push_back(shape);
        i = end + 1 < file.size() && file[end + 1] == '\n' ? end + 2 : end + 1;
    }
    constexpr std::size_t kBatch = 2048;
    std::vector<reflow::LineFacts> facts;
    std::vector<reflow::LinePairSigns> pairs;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        facts.push_back(reflow::line_facts(shapes[i]));
        if (i >= 2) facts[i].step = reflow::FileLayout::step(facts[i - 2], facts[i - 1], facts[i]);
        pairs.push_back(i + 1 < shapes.size() ? reflow::line_pair_signs(shapes[i], shapes[i + 1])
                                              : reflow::LinePairSigns{});
    }
    // Presumed under the layout the engine ends the file with (as a
    // measurer a few batches ahead of it would find it), or none (range 0).
    std::vector<reflow::PresumedBreak> presumed(shapes.size());
    if (state.range(0) != 0) {
        NullSink sink;
        reflow::ReflowEngine engine(sink);
        for (const auto& shape : shapes) engine.push_kept(shape);
        const reflow::LayoutWord layout = engine.layout_now();
        for (std::size_t i = 0; i + 1 < shapes.size(); ++i) {
            presumed[i] = reflow::presume_line_break(facts[i], facts[i + 1], pairs[i], layout);
        }
        engine.finish();
    }
    for (auto _ : state) {
        NullSink sink;
        reflow::ReflowEngine engine(sink);
        for (std::size_t i = 0; i < shapes.size(); i += kBatch) {
            const std::size_t n = std::min(kBatch, shapes.size() - i);
            engine.push_lines({facts.data() + i, n}, {pairs.data() + i, n - 1}, {presumed.data() + i, n - 1}, shapes[i],
                              shapes[i + n - 1]);
        }
        engine.finish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * shapes.size()));
    state.counters["lines"] = static_cast<double>(shapes.size());
}

class NullWriter final : public ptx::host::TokenWriter {
public:
    void token(const ptx::host::Token& t) override { benchmark::DoNotOptimize(t.payload.data()); }
    void finish() override {}
};

// The filter's text as the import hands it over (CR ending each line, LF
// dropped), in strings of 4 KB carrying the file's bytes beside them: of the
// generated text, and of PTX_BENCH_REAL's first 8 MB when it names a file.
void reflow_writer(benchmark::State& state, const std::string& file) {
    std::string filtered;
    for (const char c : file) {
        if (c != '\n') filtered += c;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(filtered.data());
    ptx::host::TextEncoding enc;
    enc.fileCodePage = 437;
    for (auto _ : state) {
        NullWriter sink;
        reflow::ReflowWriter w(sink, enc);
        for (std::size_t i = 0; i < filtered.size(); i += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, filtered.size() - i);
            w.token({IT_STRING, {p + i, n}, {p + i, n}});
        }
        w.token({IT_END_OF_FILE, {}, {}});
        w.finish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// The text a workload stands for: the generated text, or the first 8 MB of
// the file named.
std::string workload_text(const std::string& path) {
    if (path.empty()) return text();
    std::ifstream in(path, std::ios::binary);
    std::string bytes(8u << 20, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

const int kWriters = [] {
    for (const auto& [name, path] : ptx::bench::bench_workloads()) {
        const std::string suffix = path.empty() ? "" : "/" + name;
        const std::string file = path;
        benchmark::RegisterBenchmark(("reflow/writer" + suffix).c_str(), [=](benchmark::State& state) {
            reflow_writer(state, workload_text(file));
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("reflow/engine" + suffix).c_str(), [=](benchmark::State& state) {
            reflow_engine(state, workload_text(file));
        })->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);
    }
    return 0;
}();

}  // namespace
