/*
 * Builds repeatable pseudo-random text from a fixed word list by stringing whole blocks together:
 * paragraphs, lists and tables, with an empty line after each. One 64-bit state drives every
 * choice, so the order and number of draws decide the bytes, and an added or dropped draw changes
 * all that follows. Length is checked only between blocks, and the two functions at the end cut
 * off the surplus.
 */
#include "dos_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace ptx::bench {
namespace {

class Rng {
public:
    // Borrows the generator's state instead of copying it, so a later append goes on where the
    // last one stopped.
    explicit Rng(uint64_t& state) : s_(state) {}
    uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return static_cast<uint32_t>(s_ >> 11);
    }
    // Gives 0 to n - 1; n must not be 0, since it is the divisor.
    uint32_t below(uint32_t n) { return next() % n; }

private:
    uint64_t& s_;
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

std::string_view word(Rng& rng) { return kWords[rng.below(static_cast<uint32_t>(kWords.size()))]; }

void paragraph(std::string& w, Rng& rng) {
    const uint32_t lines = 2 + rng.below(8);
    for (uint32_t l = 0; l < lines; ++l) {
        std::size_t col = 0;
        const std::size_t width = 60 + rng.below(16);
        // A line ends with the first word that reaches the width, so it can run past it: at width
        // 60, column 58 plus a space and "directory" ends at 68.
        while (col < width) {
            std::string_view wd = rng.below(200) == 0 ? std::string_view("<B>") : word(rng);
            if (col) {
                w += rng.below(40) == 0 ? "  " : " ";
                ++col;
            }
            w += wd;
            col += wd.size();
        }
        // The last line of a paragraph gets no hyphen, and no number is drawn for it either.
        if (l + 1 < lines && rng.below(25) == 0) w += '-';
        w += "\r\n";
    }
}

void list(std::string& w, Rng& rng) {
    const uint32_t items = 2 + rng.below(5);
    for (uint32_t i = 0; i < items; ++i) {
        w += "    \xFE ";  // 0xFE small square, a DOS bullet
        for (uint32_t k = 0, n = 3 + rng.below(6); k < n; ++k) {
            w += word(rng);
            w += ' ';
        }
        w += "\r\n";
    }
}

void table(std::string& w, Rng& rng) {
    w += "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF\r\n";
    const uint32_t rows = 2 + rng.below(5);
    for (uint32_t r = 0; r < rows; ++r) {
        w += word(rng);
        w += '\t';
        w += word(rng);
        w += "\t\t";
        w += word(rng);
        w += "      ";
        w += std::to_string(rng.below(65536));
        w += "\r\n";
    }
    w += "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9\r\n";
}

}  // namespace

// Seed 0 starts from state 1; a state of 0 would stay 0 under the shifts and xors.
DosTextGenerator::DosTextGenerator(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}

// The size asked for counts what out already holds, so a string that is long enough gets nothing
// more.
void DosTextGenerator::append(std::string& out, std::size_t bytes) {
    Rng rng(s_);
    while (out.size() < bytes) {
        const uint32_t kind = rng.below(10);
        if (kind < 7) paragraph(out, rng);
        else if (kind < 9) list(out, rng);
        else table(out, rng);
        out += "\r\n";
    }
}

std::string make_dos_text(std::size_t bytes, uint64_t seed) {
    std::string s;
    s.reserve(bytes + 4096);
    DosTextGenerator(seed).append(s, bytes);
    // The cut falls at an exact byte, so the text may end inside a word or between CR and LF.
    s.resize(bytes);
    return s;
}

bool write_dos_text(std::FILE* f, uint64_t bytes, uint64_t seed) {
    DosTextGenerator gen(seed);
    std::string chunk;
    uint64_t written = 0;
    while (written < bytes) {
        // Without the clear, append would find the chunk already full and add nothing. Each chunk
        // is written with its surplus past 1 MB, except where the total is reached, so the file
        // holds the same bytes as make_dos_text for that seed.
        chunk.clear();
        gen.append(chunk, 1 << 20);
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), bytes - written));
        if (std::fwrite(chunk.data(), 1, n, f) != n) return false;
        written += n;
    }
    return true;
}

}  // namespace ptx::bench
