#include "writers/text_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "code_pages.h"
#include "writers/dos_glyphs.h"
#include "writers/escaped_text.h"
#include "writers/output_buffer.h"
#include "plaintx.h"

namespace ptx::host {

namespace {

// A byte's UTF-8, at most three bytes (every character of code page 1252
// and of the DOS pictures lies below U+10000).
struct Utf8Form {
    std::array<char, 3> bytes;
    uint8_t len;

    std::string_view view() const { return {bytes.data(), len}; }
};

Utf8Form utf8_form(char32_t cp) {
    Utf8Form f{};
    if (cp < 0x80) {
        f.bytes[0] = static_cast<char>(cp);
        f.len = 1;
    } else if (cp < 0x800) {
        f.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        f.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        f.len = 2;
    } else {
        f.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        f.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        f.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        f.len = 3;
    }
    return f;
}

struct TextForms {
    std::array<Utf8Form, 256> utf8;
    EscapeTable fast;
};

// Tab and form feed go out as they are; a paragraph end becomes a line feed.
const TextForms& text_forms() {
    static const TextForms table = [] {
        TextForms t;
        const LiteralBytes literal{{0x7F, 0x7F, 0x7F, 0x7F}, {'\t', '\f'}};
        for (int b = 0; b < 256; ++b) {
            const auto u = static_cast<uint8_t>(b);
            if (b == '\r') {
                t.utf8[u] = utf8_form(U'\n');
            } else if (b == 0) {
                t.utf8[u] = Utf8Form{};  // a zero byte is padding, not text
            } else if (is_dos_glyph_byte(u) && b != '\t' && b != '\f') {
                t.utf8[u] = utf8_form(dos_glyph(u));
            } else {
                t.utf8[u] = utf8_form(ptx::cp::kAnsiToUnicode[u]);
            }
        }
        std::array<std::string_view, 256> forms;
        std::array<bool, 256> stops{};
        for (std::size_t b = 0; b < 256; ++b) forms[b] = t.utf8[b].view();
        stops[kCtrlZ] = true;
        t.fast = make_escape_table(forms, stops, literal);
        return t;
    }();
    return table;
}

}  // namespace

const EscapeTable& text_escape_table() { return text_forms().fast; }

TextWriter::TextWriter(OutputBuffer& out) : out_(out) {}

void TextWriter::token(uint16_t code, std::span<const uint8_t> payload) {
    if (code != IT_STRING) return;
    const TextForms& forms = text_forms();
    const uint8_t* p = payload.data();
    const std::size_t n = payload.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] == kCtrlZ) {
            ++eof_.pending;
            ++i;
            continue;
        }
        eof_.release([&](uint8_t b) {
            out_.write(forms.utf8[b].view());
            lineOpen_ = true;
        });
        const std::size_t slice = std::min(n - i, kEscapeSlice);
        char* dst = out_.claim(escape_room(slice));
        const EscapeResult r = escape_text(forms.fast, p + i, slice, dst);
        // Every form but a paragraph end's holds something other than a
        // line feed, so the last byte written tells whether a line is open.
        if (r.written > 0) lineOpen_ = dst[r.written - 1] != '\n';
        out_.commit(r.written);
        i += r.consumed;
    }
}

void TextWriter::finish() {
    if (lineOpen_) out_.put('\n');
    lineOpen_ = false;
}

}  // namespace ptx::host
