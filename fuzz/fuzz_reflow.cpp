// The reflow under random text. The first two bytes choose the run, the rest
// is the import's text (the filter's ANSI bytes, CR ending each line):
//
//   0  the file's code page: b % 4 picks 437, 1252, UTF-8 or 866; bit 4 set:
//      the tokens carry the file's own bytes (the same bytes) beside the text
//   1  the size of the strings the text comes in, 1 + b * 64
//
// Checked on every input: the reflowed text document holds exactly the
// characters of the document written without the reflow, in order; only
// spaces, tabs and line ends differ, and it has no more line ends. Any
// breach prints both and aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plaintx.h"
#include "reflow/reflow_writer.h"
#include "writers/output_buffer.h"
#include "writers/token_writer.h"

namespace {

using namespace ptx::host;

std::string document(const uint8_t* text, std::size_t n, std::size_t piece, const TextEncoding& enc, bool originals,
                     bool reflow) {
    std::string doc;
    OutputBuffer out(&doc);
    const auto writer = make_writer(OutputFormat::Text, out, "fuzz", enc);
    reflow::ReflowWriter reflower(*writer, enc);
    TokenWriter& w = reflow ? static_cast<TokenWriter&>(reflower) : *writer;
    const uint8_t ruler[82] = {};
    w.token({IT_TAB_RULER, ruler, {}});
    for (std::size_t i = 0; i < n; i += piece) {
        const std::size_t k = std::min(piece, n - i);
        const std::span<const uint8_t> s(text + i, k);
        w.token({IT_STRING, s, originals ? s : std::span<const uint8_t>()});
    }
    w.token({IT_END_OF_FILE, {}, {}});
    w.finish();
    out.flush();
    return doc;
}

std::string without_spacing(const std::string& s) {
    std::string r;
    for (const char c : s) {
        if (c != ' ' && c != '\t' && c != '\n') r.push_back(c);
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static constexpr uint16_t kPages[] = {437, 1252, kUtf8CodePage, 866};
    TextEncoding enc;
    enc.fileCodePage = kPages[data[0] % 4];
    const bool originals = (data[0] & 16) != 0;
    const std::size_t piece = 1 + std::size_t{data[1]} * 64;
    const std::string plain = document(data + 2, size - 2, piece, enc, originals, false);
    const std::string flowed = document(data + 2, size - 2, piece, enc, originals, true);
    const auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    if (without_spacing(plain) != without_spacing(flowed) || lines(flowed) > lines(plain)) {
        std::fprintf(stderr, "fuzz_reflow: the reflow changed the text\n--- plain\n%s\n--- reflowed\n%s\n",
                     plain.c_str(), flowed.c_str());
        std::abort();
    }
    return 0;
}
