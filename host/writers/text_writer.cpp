#include "writers/text_writer.h"

#include "import/ansi_text.h"
#include "writers/output_buffer.h"
#include "plaintx.h"

namespace ptx::host {

// Tab and form feed go out as they are; a paragraph end becomes a line feed.
EscapeViews text_views(const TextEncoding& encoding) {
    const LiteralBytes literal{{0x7F, 0x7F, 0x7F, 0x7F}, {'\t', '\f'}};
    const FormFunction form = [](uint8_t b, char32_t cp, uint8_t) -> std::string {
        if (b == '\r') return "\n";
        if (b == 0 || cp == kUtf8Byte) return "";  // a zero byte is padding, not text
        std::string s;
        append_utf8(s, cp);
        return s;
    };
    return make_escape_views(encoding, form, {}, literal);
}

TextWriter::TextWriter(OutputBuffer& out, const TextEncoding& encoding)
    : TokenText<TextWriter>(out, text_views(encoding)), out_(out) {}

void TextWriter::token(const Token& t) {
    if (t.code == IT_STRING) write(t);
}

void TextWriter::put_character(char32_t cp) {
    std::string s;
    append_utf8(s, cp);
    out_.write(s);
    lineOpen_ = true;
}

void TextWriter::finish() {
    TokenText<TextWriter>::finish();
    if (lineOpen_) out_.put('\n');
    lineOpen_ = false;
}

}  // namespace ptx::host
