// Writes a DOS-era text file of a given size for the benchmarks: code page
// 437, CR LF line ends, paragraphs hard-wrapped near 72 columns and parted by
// empty lines, with the things real files hold and the import has to judge:
// accented words and box drawing above 127, indented list items, tab-parted
// table rows, runs of spaces, hyphenated line ends and the odd <tag>. The
// same size and seed always give the same bytes.
//
//   gen_dos_text OUT BYTES [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return static_cast<uint32_t>(s_ >> 11);
    }
    uint32_t below(uint32_t n) { return next() % n; }

private:
    uint64_t s_;
};

// Words in code page 437: 0x82 e acute, 0x8A e grave, 0x87 c cedilla,
// 0x81 u diaeresis, 0x94 o diaeresis, 0x84 a diaeresis, 0xE1 sharp s.
const std::vector<std::string_view> kWords = {
    "the", "disk", "file", "drive", "memory", "program", "directory", "command", "system",
    "is", "a", "of", "to", "and", "in", "for", "with", "on", "by", "when", "must", "be",
    "caf\x82", "r\x82sum\x82", "fa\x87" "ade", "\x81" "ber", "gr\x94\xE1" "e", "M\x84rz",
    "tr\x8A" "s", "BUFFERS=20", "CONFIG.SYS", "C:\\DOS", "(see", "below)", "64K,", "etc.",
    "interrupt", "21h", "returns", "carry", "set.", "error", "handle", "sector", "FAT",
};

class Writer {
public:
    explicit Writer(uint64_t limit) : limit_(limit) { buf_.reserve(1 << 20); }
    bool full() const { return written_ + buf_.size() >= limit_; }
    void put(std::string_view s) { buf_.append(s); }
    void put(char c) { buf_.push_back(c); }
    void line_end() { buf_.append("\r\n"); }
    bool flush(std::FILE* f, bool last) {
        if (!last && buf_.size() < (1u << 20)) return true;
        std::size_t n = buf_.size();
        if (written_ + n > limit_) n = static_cast<std::size_t>(limit_ - written_);
        if (std::fwrite(buf_.data(), 1, n, f) != n) return false;
        written_ += n;
        buf_.clear();
        return true;
    }

private:
    uint64_t limit_;
    uint64_t written_ = 0;
    std::string buf_;
};

void paragraph(Writer& w, Rng& rng) {
    const uint32_t lines = 2 + rng.below(8);
    for (uint32_t l = 0; l < lines; ++l) {
        std::size_t col = 0;
        const std::size_t width = 60 + rng.below(16);
        while (col < width) {
            std::string_view word = kWords[rng.below(static_cast<uint32_t>(kWords.size()))];
            if (rng.below(200) == 0) word = "<B>";
            if (col) {
                w.put(rng.below(40) == 0 ? "  " : " ");
                ++col;
            }
            w.put(word);
            col += word.size();
        }
        if (l + 1 < lines && rng.below(25) == 0) w.put('-');
        w.line_end();
    }
}

void list(Writer& w, Rng& rng) {
    const uint32_t items = 2 + rng.below(5);
    for (uint32_t i = 0; i < items; ++i) {
        w.put("    \xFE ");  // 0xFE small square, a DOS bullet
        for (uint32_t k = 0, n = 3 + rng.below(6); k < n; ++k) {
            w.put(kWords[rng.below(static_cast<uint32_t>(kWords.size()))]);
            w.put(' ');
        }
        w.line_end();
    }
}

void table(Writer& w, Rng& rng) {
    w.put("\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    w.line_end();
    const uint32_t rows = 2 + rng.below(5);
    for (uint32_t r = 0; r < rows; ++r) {
        w.put(kWords[rng.below(static_cast<uint32_t>(kWords.size()))]);
        w.put('\t');
        w.put(kWords[rng.below(static_cast<uint32_t>(kWords.size()))]);
        w.put("\t\t");
        w.put(kWords[rng.below(static_cast<uint32_t>(kWords.size()))]);
        w.put("      ");
        w.put(std::to_string(rng.below(65536)));
        w.line_end();
    }
    w.put("\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
    w.line_end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_dos_text OUT BYTES [SEED]\n");
        return 2;
    }
    const uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    Rng rng(seed);
    Writer w(bytes);
    while (!w.full()) {
        const uint32_t kind = rng.below(10);
        if (kind < 7) paragraph(w, rng);
        else if (kind < 9) list(w, rng);
        else table(w, rng);
        w.line_end();
        if (!w.flush(f, false)) break;
    }
    const bool ok = w.flush(f, true) && std::fclose(f) == 0;
    if (!ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
