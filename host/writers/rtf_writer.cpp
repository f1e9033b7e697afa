#include "writers/rtf_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "import/ansi_text.h"
#include "code_pages.h"
#include "writers/dos_glyphs.h"
#include "writers/output_buffer.h"
#include "plaintx.h"

namespace ptx::host {

namespace {


// A control character is written as the picture a DOS screen showed for it:
// the ANSI byte where code page 1252 has it, else \uN with '?' for readers
// without Unicode. The blank that ends the control word keeps readers that
// count the '?' from the wrong place (pandoc) from eating the next
// character.
std::string control_glyph(uint8_t b) {
    const char32_t cp = dos_glyph(b);
    std::string utf8;
    append_utf8(utf8, cp);
    if (const auto ansi = utf8_to_ansi(utf8)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<uint8_t>((*ansi)[0]));
        return hex;
    }
    return "\\u" + std::to_string(static_cast<unsigned>(cp)) + " ?";
}

}  // namespace

const RtfTable& rtf_table() {
    static const RtfTable table = [] {
        RtfTable t;
        const LiteralBytes literal{{'\\', '{', '}', '}'}, {' ', ' '}};
        for (int b = 0; b < 256; ++b) {
            const auto u = static_cast<uint8_t>(b);
            if (literal.contains(u)) {
                t.escape[u] = std::string(1, static_cast<char>(b));
            } else if (b == '\\' || b == '{' || b == '}') {
                t.escape[u] = std::string("\\") + static_cast<char>(b);
            } else if (b == '\r') {
                t.escape[u] = "\\par\n";
            } else if (b == '\t') {
                t.escape[u] = "\\tab ";
            } else if (b == '\f') {
                t.escape[u] = "\\page\n";
            } else if (b == 0) {
                // A zero byte is padding, not text (DOS showed a blank cell).
            } else if (b < 0x20 || b == 0x7F) {
                t.escape[u] = control_glyph(u);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\'%02x", b);
                t.escape[u] = hex;
            }
        }
        std::array<std::string_view, 256> forms;
        std::array<bool, 256> stops{};
        for (std::size_t b = 0; b < 256; ++b) forms[b] = t.escape[b];
        stops[kCtrlZ] = true;
        t.fast = make_escape_table(forms, stops, literal);
        return t;
    }();
    return table;
}

namespace {

const char* family_word(uint8_t family) {
    switch (family & 0xF0) {
    case 0x10: return "\\froman";
    case 0x20: return "\\fswiss";
    case 0x30: return "\\fmodern";
    case 0x40: return "\\fscript";
    case 0x50: return "\\fdecor";
    default: return "\\fnil";
    }
}

// Text of the header (font names, title): ANSI where code page 1252 has the
// character, \uN otherwise.
void put_header_text(OutputBuffer& out, const std::u32string& text) {
    for (char32_t cp : text) {
        if (cp >= 0x20 && cp < 0x7F && cp != '\\' && cp != '{' && cp != '}' && cp != ';') {
            out.put(static_cast<char>(cp));
            continue;
        }
        std::string utf8;
        append_utf8(utf8, cp);
        if (const auto ansi = utf8_to_ansi(utf8); ansi && cp >= 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<uint8_t>((*ansi)[0]));
            out.write(hex);
            continue;
        }
        auto unit = [&](unsigned v) {
            out.write("\\u" + std::to_string(static_cast<int16_t>(v)) + " ?");
        };
        if (cp > 0xFFFF) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
}

}  // namespace

RtfWriter::RtfWriter(OutputBuffer& out, std::string title)
    : out_(out), table_(rtf_table()), title_(std::move(title)) {}

void RtfWriter::begin_document() {
    begun_ = true;
    out_.write("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}");
    for (std::size_t i = 0; i < setup_.faces.size(); ++i) {
        const FaceEntry& f = setup_.faces[i];
        out_.write("{\\f" + std::to_string(i + 1) + family_word(f.family) + "\\fcharset" +
                   std::to_string(f.charset) + " ");
        std::u32string name;
        for (unsigned char c : f.name) name.push_back(ptx::cp::kAnsiToUnicode[c]);
        put_header_text(out_, name);
        out_.write(";}");
    }
    out_.write("}\n{\\info{\\title ");
    put_header_text(out_, decode_utf8_lossy(title_));
    // Margins of three quarters of an inch leave room for the 80 columns of a
    // DOS screen in Courier 10 on Letter and A4 paper alike.
    out_.write("}}\n\\margl1080\\margr1080\\margt1080\\margb1080\n\\pard\\plain");
    for (uint16_t stop : setup_.tabStops) out_.write("\\tx" + std::to_string(stop));
    if (setup_.selected_face() != nullptr) {
        out_.write("\\f" + std::to_string(setup_.face + 1) + (setup_.monospace() ? "\\fs20\n" : "\\fs24\n"));
    } else {
        out_.write("\\f0\\fs24\n");
    }
}

void RtfWriter::token(uint16_t code, std::span<const uint8_t> payload) {
    if (code == IT_STRING) {
        if (!begun_) begin_document();
        text(payload);
    } else if (!begun_) {
        setup_.apply(code, payload);
    }
}

void RtfWriter::put_escaped(uint8_t b) {
    out_.write(table_.escape[b]);
}

void RtfWriter::text(std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] == kCtrlZ) {
            ++eof_.pending;
            ++i;
            continue;
        }
        eof_.release([this](uint8_t b) { put_escaped(b); });
        const std::size_t slice = std::min(n - i, kEscapeSlice);
        const EscapeResult r = escape_text(table_.fast, p + i, slice, out_.claim(escape_room(slice)));
        out_.commit(r.written);
        i += r.consumed;
    }
}

void RtfWriter::finish() {
    if (!begun_) begin_document();
    out_.write("}\n");
}

}  // namespace ptx::host
