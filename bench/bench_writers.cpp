// Each output format's writer on the tokens of 8 MB of generated DOS text
// (every option off, preamble included), writing to /dev/null through the
// host's output buffer, as plaintx import does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bench_file.h"
#include "writers/output_buffer.h"
#include "scripted_user.h"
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

BENCHMARK_CAPTURE(writer, text, ptx::host::OutputFormat::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writer, rtf, ptx::host::OutputFormat::Rtf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writer, html, ptx::host::OutputFormat::Html)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writer, tokens, ptx::host::OutputFormat::Tokens)->Unit(benchmark::kMillisecond);

}  // namespace
