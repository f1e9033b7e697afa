#include "writers/rtf_writer.h"

#include <cstdio>

#include "import/ansi_text.h"
#include "writers/monospace_tabs.h"
#include "writers/output_buffer.h"
#include "plaintx.h"

namespace ptx::host {

namespace {

std::string hex_escape(uint8_t b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\'%02x", b);
    return hex;
}

// \uN takes a signed 16-bit N; characters past U+FFFF are two of them.
std::string unicode_words(char32_t cp) {
    auto unit = [](unsigned v) { return "\\u" + std::to_string(static_cast<int16_t>(v)) + " "; };
    if (cp > 0xFFFF) return unit(0xD800 + ((cp - 0x10000) >> 10)) + "?" + unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    return unit(cp);
}

// What a reader without Unicode shows instead: the ANSI byte, '?' for a
// control character.
std::string fallback(uint8_t ansi) {
    if (ansi < 0x20 || ansi == 0x7F) return "?";
    if (ansi == '\\' || ansi == '{' || ansi == '}') return std::string("\\") + static_cast<char>(ansi);
    if (ansi < 0x80) return std::string(1, static_cast<char>(ansi));
    return hex_escape(ansi);
}

// A character as RTF holds it: ASCII as itself, a character of code page
// 1252 in a 1252 document as \'xx, any other as \uN followed by its \'xx in
// the document's ANSI code page, or by the fallback. The blank that
// ends the control word keeps readers that count the fallback from the wrong
// place (pandoc) from eating the next character.
std::string character_form(uint16_t ansiCodePage, char32_t cp, uint8_t ansi) {
    if (cp >= 0x20 && cp < 0x7F) {
        if (cp == '\\' || cp == '{' || cp == '}') return std::string("\\") + static_cast<char>(cp);
        return std::string(1, static_cast<char>(cp));
    }
    if (const auto exact = ansi_byte_of(ansiCodePage, cp)) {
        // Readers that take every \'xx as code page 1252 (pandoc) still get
        // the character of another page from its \uN.
        return ansiCodePage == 1252 ? hex_escape(*exact) : unicode_words(cp) + hex_escape(*exact);
    }
    // A byte the ANSI code page leaves undefined stays the byte it was.
    if (cp == U'\uFFFD' && ansi >= 0x80) return hex_escape(ansi);
    return unicode_words(cp) + fallback(ansi);
}

}  // namespace

EscapeViews rtf_views(const TextEncoding& encoding) {
    const LiteralBytes literal{{'\\', '{', '}', '}'}, {' ', ' '}};
    const uint16_t ansiCodePage = payload_characters(encoding).ansiCodePage;
    const FormFunction form = [ansiCodePage](uint8_t b, char32_t cp, uint8_t ansi) -> std::string {
        switch (b) {
        case '\r': return "\\par\n";
        case '\t': return "\\tab ";
        case '\f': return "\\page\n";
        case 0: return "";  // padding, not text (DOS showed a blank cell)
        default: break;
        }
        if (cp == kUtf8Byte) return "";
        return character_form(ansiCodePage, cp, ansi);
    };
    return make_escape_views(encoding, form, {}, literal);
}

RtfWriter::RtfWriter(OutputBuffer& out, std::string title, const TextEncoding& encoding)
    : TokenText<RtfWriter>(out, rtf_views(encoding)), out_(out), title_(std::move(title)) {}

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

// Text of the header (font names, title): ANSI where the code page has the
// character, \uN otherwise.
void put_header_text(OutputBuffer& out, uint16_t ansiCodePage, const std::u32string& text) {
    for (char32_t cp : text) {
        if (cp == ';') {
            out.write("\\'3b");
        } else {
            out.write(character_form(ansiCodePage, cp < 0x20 ? U'\uFFFD' : cp, '?'));
        }
    }
}

}  // namespace

void RtfWriter::begin_document() {
    begun_ = true;
    const uint16_t cp = views().ansiCodePage;
    const std::string charset = std::to_string(rtf_charset(cp));
    out_.write("{\\rtf1\\ansi\\ansicpg" + std::to_string(cp) + "\\deff0\\uc1\n{\\fonttbl{\\f0\\froman\\fcharset" +
               charset + " Times New Roman;}");
    // The faces the import names are in its ANSI code page, whatever
    // character set their entries give.
    const UnicodeTable& ansi = *code_page_unicode(cp);
    for (std::size_t i = 0; i < setup_.faces.size(); ++i) {
        const FaceEntry& f = setup_.faces[i];
        out_.write("{\\f" + std::to_string(i + 1) + family_word(f.family) + "\\fcharset" +
                   (cp == 1252 ? std::to_string(f.charset) : charset) + " ");
        std::u32string name;
        for (unsigned char c : f.name) name.push_back(ansi[c]);
        put_header_text(out_, cp, name);
        out_.write(";}");
    }
    mixed_ = mixed_ && !setup_.monospace();
    if (mixed_) {
        cellFont_ = setup_.faces.size() + 1;
        out_.write("{\\f" + std::to_string(cellFont_) + "\\fmodern\\fcharset" + charset + " Courier New;}");
    }
    out_.write("}\n{\\info{\\title ");
    put_header_text(out_, cp, decode_utf8_lossy(title_));
    // Margins of three quarters of an inch leave room for the 80 columns of a
    // DOS screen in Courier 10 on Letter and A4 paper alike.
    out_.write("}}\n\\margl1080\\margr1080\\margt1080\\margb1080\n");
    paragraph_format();
}

void RtfWriter::paragraph_format() {
    // The setup is settled once the document has begun, and a reflowed
    // document changes layout every few paragraphs: each layout's words are
    // made once.
    const bool cells = mixed_ && layout_ == ParagraphLayout::Fixed;
    std::string& words = cells ? cellFormat_ : flowingFormat_;
    if (words.empty()) words = paragraph_words(cells);
    out_.write(words);
}

std::string RtfWriter::paragraph_words(bool cells) const {
    std::string words = "\\pard\\plain";
    if (cells) {
        // 80 cells of Courier 10 point are 6.67 inches: within the margins
        // on Letter and A4 paper alike.
        for (uint16_t stop : cell_tab_stops(setup_)) words += "\\tx" + std::to_string(stop);
        return words + "\\f" + std::to_string(cellFont_) + "\\fs20\n";
    }
    for (uint16_t stop : document_tab_stops(setup_)) words += "\\tx" + std::to_string(stop);
    if (setup_.selected_face() != nullptr) {
        return words + "\\f" + std::to_string(setup_.face + 1) + (setup_.monospace() ? "\\fs20\n" : "\\fs24\n");
    }
    return words + "\\f0\\fs24\n";
}

void RtfWriter::token(const Token& t) {
    if (t.code == IT_STRING) {
        if (!begun_) begin_document();
        write(t);
    } else if (!begun_) {
        setup_.apply(t.code, t.payload);
    }
}

void RtfWriter::paragraph_layout(ParagraphLayout layout) {
    if (!begun_) {
        mixed_ = true;
        layout_ = layout;
        return;
    }
    if (layout == layout_) return;
    layout_ = layout;
    if (mixed_) paragraph_format();
}

void RtfWriter::put_character(char32_t cp) {
    out_.write(character_form(views().ansiCodePage, cp, '?'));
}

void RtfWriter::finish() {
    if (!begun_) begin_document();
    TokenText<RtfWriter>::finish();
    out_.write("}\n");
}

}  // namespace ptx::host
