// Each kernel's marked pass alone, under each option set: blocks of text
// put straight into the import's buffer (not converted: the pass looks only
// at bytes below 128) and handed to the pass one after another, with no reading and no token loop around it. What the pass
// leaves to the loop (a CR at the end of a block, a '<' near the end of the
// buffer) is stepped over as a plain byte, so the figure is the pass's own
// speed. On 8 MB of generated DOS text, and on the first 8 MB of
// PTX_BENCH_REAL=FILE when it is set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_file.h"
#include "local_heap.h"
#include "marked_runs.h"
#include "plaintx.h"
#include "scan_kernels.h"
#include "scripted_user.h"

namespace {

constexpr std::size_t kBlock = 1024;
constexpr std::size_t kMostText = 8u << 20;

std::vector<uint8_t> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > kMostText) text.resize(kMostText);
    text.resize(text.size() / kBlock * kBlock);
    return text;
}

// An import opened with the options of script, for its state.
class OpenImport {
public:
    OpenImport(const std::string& path, const std::string& script)
        : user_(std::make_unique<ptx::ScriptedUser>(*ptx::ScriptedUser::parse(script, nullptr))) {
        const PtxUser view = user_->user();
        ptxplat_set_user(&view);
        FileSpec spec;
        std::memset(&spec, 0, sizeof spec);
        std::strncpy(spec.fullName, path.c_str(), FS_FULLNAME_SIZE - 1);
        const uint16_t status = OPENTEXTIMPORT(&spec, &handle_, nullptr, 0);
        ptxplat_set_user(nullptr);
        if (status != 0) throw std::runtime_error("the import did not open: " + std::to_string(status));
    }
    ~OpenImport() { CLOSETEXTIMPORT(handle_); }
    OpenImport(const OpenImport&) = delete;
    OpenImport& operator=(const OpenImport&) = delete;
    ImportState* state() const { return reinterpret_cast<ImportState*>(ptx::plat::near_ptr(handle_)); }

private:
    std::unique_ptr<ptx::ScriptedUser> user_;
    uint16_t handle_ = 0;
};

void markedPass(benchmark::State& state, const ptx::filter::ScanKernel* kernel, const std::string& path,
                const std::string& script) {
    if (!kernel->supported()) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    const std::vector<uint8_t> text = readText(path);
    OpenImport import(path, script);
    ImportState* s = import.state();
    const ptx::filter::ScanKernel& was = ptx::filter::useScanKernel(*kernel);
    std::vector<uint8_t> out(32768);
    uint8_t* const lpEnd = out.data() + out.size() - 1;
    for (auto _ : state) {
        uint8_t* lpBuf = out.data();
        for (std::size_t at = 0; at < text.size(); at += kBlock) {
            std::memcpy(s->FileBuf, text.data() + at, kBlock);
            s->pFileBuf = ptx::plat::near_addr(s->FileBuf);
            s->fileBufCnt = static_cast<int16_t>(kBlock);
            while (s->fileBufCnt > 0) {
                if (lpEnd - lpBuf < 128) lpBuf = out.data();
                uint8_t* const was_at = lpBuf;
                const uint16_t from = s->pFileBuf;
                lpBuf = ptx::filter::copyMarkedRun(s, lpBuf, lpEnd);
                if (lpBuf == was_at && s->pFileBuf == from) {
                    // The loop's byte: taken as it is.
                    *lpBuf++ = *ptx::plat::near_ptr(s->pFileBuf);
                    s->lastChar = *ptx::plat::near_ptr(s->pFileBuf);
                    s->pFileBuf = static_cast<uint16_t>(s->pFileBuf + 1);
                    s->fileBufCnt = static_cast<int16_t>(s->fileBufCnt - 1);
                }
            }
        }
        benchmark::DoNotOptimize(lpBuf);
        benchmark::ClobberMemory();
    }
    ptx::filter::useScanKernel(was);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

const int kMarkedPasses = [] {
    for (const auto& [fileName, filePath] : ptx::bench::bench_workloads()) {
        for (const auto& set : ptx::bench::option_sets()) {
            for (const auto& kernel : ptx::filter::scanKernels()) {
                const std::string name = "marked_pass/" + fileName + "/" + set.name + "/" + kernel.name;
                const ptx::filter::ScanKernel* k = &kernel;
                const std::string path = filePath;
                const std::string script = set.script;
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                    markedPass(state, k, path.empty() ? ptx::bench::bench_file().path : path, script);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    return 0;
}();

}  // namespace
