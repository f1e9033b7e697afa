#include "writers/html_writer.h"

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

// HTML cannot hold control characters; they are written as the pictures a
// DOS screen showed for them, as in the other formats. Code page 1252 leaves
// five bytes undefined; they become U+FFFD.
// In `fast`, paragraph and page ends and Ctrl-Z stop the loop: they change
// the writer's state.
struct HtmlTable {
    std::array<std::string, 256> form;
    EscapeTable fast;
};

const HtmlTable& html_table() {
    static const HtmlTable table = [] {
        HtmlTable t;
        const LiteralBytes literal{{'&', '<', '>', '>'}, {'\t', '\t'}};
        const auto& utf8 = ansi_utf8_table();
        for (int b = 0; b < 256; ++b) {
            const auto u = static_cast<uint8_t>(b);
            std::string s;
            if (b == '&') {
                s = "&amp;";
            } else if (b == '<') {
                s = "&lt;";
            } else if (b == '>') {
                s = "&gt;";
            } else if (b == '\t') {
                s = "\t";
            } else if (b == 0) {
                // A zero byte is padding, not text.
            } else if (b < 0x20 || b == 0x7F) {
                append_utf8(s, dos_glyph(u));
            } else {
                const char32_t cp = ptx::cp::kAnsiToUnicode[u];
                if (cp >= 0x80 && cp < 0xA0) {
                    append_utf8(s, 0xFFFD);
                } else {
                    s.assign(utf8[u].bytes, utf8[u].len);
                }
            }
            t.form[u] = std::move(s);
        }
        std::array<std::string_view, 256> forms;
        std::array<bool, 256> stops{};
        for (std::size_t b = 0; b < 256; ++b) forms[b] = t.form[b];
        stops[kCtrlZ] = stops['\r'] = stops['\f'] = true;
        t.fast = make_escape_table(forms, stops, literal);
        return t;
    }();
    return table;
}

}  // namespace

const EscapeTable& html_escape_table() { return html_table().fast; }

std::string html_escape(std::string_view utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

HtmlWriter::HtmlWriter(OutputBuffer& out, std::string title) : out_(out), title_(std::move(title)) {}

void HtmlWriter::begin_document() {
    begun_ = true;
    std::string title;
    for (char32_t cp : decode_utf8_lossy(title_)) append_utf8(title, cp < 0x20 ? 0xFFFD : cp);
    out_.write("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    out_.write(html_escape(title));
    out_.write("</title>\n<style>\n"
               "body{margin:0.75in;font:12pt/1.2 \"Times New Roman\",Times,serif}\n"
               "body.mono{font:10pt/1.2 \"Courier New\",Courier,monospace}\n"
               "p{margin:0;white-space:pre-wrap;overflow-wrap:break-word");
    if (const uint16_t interval = setup_.tab_interval(); interval > 0) {
        char size[32];
        std::snprintf(size, sizeof size, ";tab-size:%gin", interval / 1440.0);
        out_.write(size);
    }
    out_.write("}\nhr.page{border:0;margin:0;break-after:page}\n</style>\n</head>\n");
    out_.write(setup_.monospace() ? "<body class=\"mono\">\n" : "<body>\n");
}

void HtmlWriter::token(uint16_t code, std::span<const uint8_t> payload) {
    if (code == IT_STRING) {
        if (!begun_) begin_document();
        text(payload);
    } else if (!begun_) {
        setup_.apply(code, payload);
    }
}

void HtmlWriter::open_paragraph() {
    if (!inParagraph_) {
        out_.write("<p>");
        inParagraph_ = true;
        paragraphEmpty_ = true;
    }
}

void HtmlWriter::put_char(uint8_t b) {
    if (b == '\r') {
        open_paragraph();
        out_.write(paragraphEmpty_ ? "<br></p>\n" : "</p>\n");
        inParagraph_ = false;
    } else if (b == '\f') {
        // A page break cannot stand inside a paragraph.
        if (inParagraph_ && !paragraphEmpty_) {
            out_.write("</p>\n");
            inParagraph_ = false;
        }
        if (inParagraph_) {
            out_.write("<br></p>\n");
            inParagraph_ = false;
        }
        out_.write("<hr class=\"page\">\n");
    } else {
        open_paragraph();
        paragraphEmpty_ = false;
        out_.write(html_table().form[b]);
    }
}

void HtmlWriter::text(std::span<const uint8_t> bytes) {
    const HtmlTable& t = html_table();
    const uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] == kCtrlZ) {
            ++eof_.pending;
            ++i;
            continue;
        }
        eof_.release([this](uint8_t b) { put_char(b); });
        if (t.fast.length[p[i]] == kStopByte) {
            put_char(p[i]);
            ++i;
            continue;
        }
        open_paragraph();
        paragraphEmpty_ = false;
        const std::size_t slice = std::min(n - i, kEscapeSlice);
        const EscapeResult r = escape_text(t.fast, p + i, slice, out_.claim(escape_room(slice)));
        out_.commit(r.written);
        i += r.consumed;
    }
}

void HtmlWriter::finish() {
    if (!begun_) begin_document();
    if (inParagraph_) out_.write(paragraphEmpty_ ? "<br></p>\n" : "</p>\n");
    inParagraph_ = false;
    out_.write("</body>\n</html>\n");
}

}  // namespace ptx::host
