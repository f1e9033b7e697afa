// Each output format's writer on the tokens of 8 MB of generated DOS text
// (every option off, preamble included), writing to /dev/null through the
// host's output buffer, as plaintx import does; and each kernel of the
// writers' escape loop on its own, for each format's tables, on the same
// text with its LFs gone as the filter leaves it (PTX_BENCH_REAL=FILE adds
// that file).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bench_file.h"
#include "writers/escaped_text.h"
#include "writers/html_writer.h"
#include "writers/output_buffer.h"
#include "writers/rtf_writer.h"
#include "scripted_user.h"
#include "writers/text_writer.h"
#include "writers/token_writer.h"

namespace {

struct RecordedToken {
    uint16_t code;
    std::vector<uint8_t> payload;  // as a host reads it
};

const std::vector<RecordedToken>& recorded_tokens() {
    static const std::vector<RecordedToken> tokens = [] {
        std::vector<RecordedToken> out;
        auto user = ptx::ScriptedUser(*ptx::ScriptedUser::parse("click 1", nullptr));
        const PtxUser view = user.user();
        ptxplat_set_user(&view);
        FileSpec spec;
        std::memset(&spec, 0, sizeof spec);
        std::strncpy(spec.fullName, ptx::bench::bench_file().path.c_str(), FS_FULLNAME_SIZE - 1);
        uint16_t h = 0;
        if (OPENTEXTIMPORT(&spec, &h, nullptr, 0) == 0) {
            std::vector<uint8_t> buf(4096);
            for (;;) {
                const uint16_t code = GETTEXTIMPORTTOKEN(h, buf.data(), static_cast<uint16_t>(buf.size()));
                std::size_t n = 0;
                switch (code) {
                    case IT_STRING: n = std::strlen(reinterpret_cast<const char*>(buf.data())); break;
                    case IT_TAB_RULER: n = 82; break;
                    case IT_FACE_NAME_TABLE: n = 74; break;
                    case IT_FACE:
                    case IT_ERROR: n = 2; break;
                    default: break;
                }
                out.push_back({code, std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(n))});
                if (code == IT_END_OF_FILE || code == IT_ERROR) break;
            }
            CLOSETEXTIMPORT(h);
        }
        ptxplat_set_user(nullptr);
        return out;
    }();
    return tokens;
}

void writer(benchmark::State& state, ptx::host::OutputFormat format) {
    const auto& tokens = recorded_tokens();
    const int fd = ::open("/dev/null", O_WRONLY);
    uint64_t bytes = 0;
    for (auto _ : state) {
        ptx::host::OutputBuffer out(fd);
        auto w = ptx::host::make_writer(format, out, "bench.txt");
        for (const RecordedToken& t : tokens) w->token({t.code, std::span<const uint8_t>(t.payload), {}});
        w->finish();
        out.flush();
        bytes = out.bytes();
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ptx::bench::bench_file().bytes));
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}

// A file's bytes as the writers see them: no LF, no Ctrl-Z.
std::vector<uint8_t> writer_text(const std::string& path) {
    std::vector<uint8_t> text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) {
            if (c != '\n' && c != 0x1A) text.push_back(static_cast<uint8_t>(c));
        }
        std::fclose(f);
    }
    return text;
}

// The writers' tables for the file's own bytes (code page 437).
const ptx::host::EscapeTable& format_table(ptx::host::OutputFormat format) {
    static const ptx::host::EscapeViews rtf = ptx::host::rtf_views({}), text = ptx::host::text_views({}),
                                        html = ptx::host::html_views({});
    switch (format) {
    case ptx::host::OutputFormat::Rtf: return *rtf.original;
    case ptx::host::OutputFormat::Html: return *html.original;
    default: return *text.original;
    }
}

// The text through one kernel and table, a slice at a time as the writers
// hand it over; a stop byte is stepped over. path: empty for the generated
// file.
void escape_kernel(benchmark::State& state, const ptx::host::EscapeKernel* kernel, ptx::host::OutputFormat format,
                   const std::string& path) {
    if (!kernel->supported()) {
        state.SkipWithError("not supported on this processor");
        return;
    }
    const std::vector<uint8_t> text = writer_text(path.empty() ? ptx::bench::bench_file().path : path);
    const ptx::host::EscapeTable& table = format_table(format);
    std::vector<char> room(ptx::host::escape_room(ptx::host::kEscapeSlice));
    uint64_t written = 0;
    for (auto _ : state) {
        written = 0;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = std::min(text.size() - i, ptx::host::kEscapeSlice);
            const ptx::host::EscapeResult r = kernel->escape(table, text.data() + i, n, room.data());
            benchmark::DoNotOptimize(room.data());
            written += r.written;
            i += r.consumed < n ? r.consumed + 1 : n;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["output_MB"] = static_cast<double>(written) / 1e6;
}

const int kEscapeKernels = [] {
    std::vector<std::pair<std::string, std::string>> files = {{"generated", ""}};
    if (const char* real = std::getenv("PTX_BENCH_REAL")) files.emplace_back("real", real);
    const std::pair<const char*, ptx::host::OutputFormat> formats[] = {{"rtf", ptx::host::OutputFormat::Rtf},
                                                                       {"text", ptx::host::OutputFormat::Text},
                                                                       {"html", ptx::host::OutputFormat::Html}};
    for (const auto& [name, path] : files) {
        for (const auto& [formatName, format] : formats) {
            for (const ptx::host::EscapeKernel& kernel : ptx::host::escape_kernels()) {
                const std::string id = std::string("escape_kernel/") + name + "/" + formatName + "/" + kernel.name;
                benchmark::RegisterBenchmark(id.c_str(), escape_kernel, &kernel, format, path)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return 0;
}();

BENCHMARK_CAPTURE(writer, text, ptx::host::OutputFormat::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writer, rtf, ptx::host::OutputFormat::Rtf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writer, html, ptx::host::OutputFormat::Html)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writer, tokens, ptx::host::OutputFormat::Tokens)->Unit(benchmark::kMillisecond);

}  // namespace
