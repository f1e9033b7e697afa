/*
 * Writes the filter's string tokens to the output as UTF-8: runs of plain characters in bulk,
 * other bytes through put_char. lineOpen_ and the count of held Ctrl-Z bytes carry over from token
 * to token, so finish must come after the last one.
 */
#include "text_writer.h"

#include <array>

#include "ansi_text.h"
#include "dos_glyphs.h"
#include "output_buffer.h"
#include "plain_run.h"
#include "plaintx.h"

namespace ptx::host {

namespace {
// Carriage return is left out, so it ends a run and put_char turns it into a newline.
const std::array<bool, 256>& literal_table() {
    static const auto table = [] {
        std::array<bool, 256> t{};
        for (int b = 0x20; b < 0x7F; ++b) t[b] = true;
        t['\t'] = t['\f'] = true;
        return t;
    }();
    return table;
}
}  // namespace

TextWriter::TextWriter(OutputBuffer& out) : out_(out) {}

void TextWriter::put_char(uint8_t b) {
    if (b == '\r') {
        out_.put('\n');
        lineOpen_ = false;
    } else if (b == 0) {
        // A zero byte is padding, not text.
    } else if (is_dos_glyph_byte(b) && b != '\t' && b != '\f') {
        std::string glyph;
        append_utf8(glyph, dos_glyph(b));
        out_.write(glyph);
        lineOpen_ = true;
    } else {
        const Utf8Char& c = ansi_utf8_table()[b];
        out_.write(c.bytes, c.len);
        lineOpen_ = true;
    }
}

void TextWriter::token(uint16_t code, std::span<const uint8_t> payload) {
    if (code != IT_STRING) return;
    const uint8_t* p = payload.data();
    const std::size_t n = payload.size();
    auto emit = [this](uint8_t b) { put_char(b); };
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII goes out as it is, in runs.
        std::size_t j = i + plain_run<>(p + i, n - i, literal_table());
        if (j > i) {
            eof_.release(emit);
            out_.write(reinterpret_cast<const char*>(p + i), j - i);
            lineOpen_ = true;
        }
        if (j == n) break;
        if (p[j] == kCtrlZ) {
            // Held back until other text follows: in "a", Ctrl-Z, "b" it is released just before
            // "b", while those at the very end stay unwritten.
            ++eof_.pending;
        } else {
            eof_.release(emit);
            put_char(p[j]);
        }
        i = j + 1;
    }
}

// Adds a newline only when text has followed the last one.
void TextWriter::finish() {
    if (lineOpen_) out_.put('\n');
    lineOpen_ = false;
}

}  // namespace ptx::host
