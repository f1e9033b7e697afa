// DOS-era text for the benchmarks: code page 437, CR LF line ends,
// paragraphs hard-wrapped near 72 columns and parted by empty lines, with the
// things real files hold and the import has to judge: accented words and box
// drawing above 127, indented list items, tab-parted table rows, runs of
// spaces, hyphenated line ends and the odd <tag>. The same size and seed
// always give the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ptx::bench {

// Appends generated text to out until it holds at least `bytes` bytes; the
// caller cuts it to size. Call again with the same generator to go on.
class DosTextGenerator {
public:
    explicit DosTextGenerator(uint64_t seed);
    void append(std::string& out, std::size_t bytes);

private:
    uint64_t s_;
};

// `bytes` bytes of text, generated in one piece.
std::string make_dos_text(std::size_t bytes, uint64_t seed = 1);

// Writes `bytes` bytes to f in pieces of a megabyte; false on a write error.
bool write_dos_text(std::FILE* f, uint64_t bytes, uint64_t seed = 1);

}  // namespace ptx::bench
