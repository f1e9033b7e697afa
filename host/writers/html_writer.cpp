/*
 * Turns the token stream into one HTML page. Tokens other than strings feed setup_ until the first
 * string arrives; that string makes begin_document write the head and style sheet from what setup_
 * then holds, and later settings are ignored. String bytes go through TokenText with the forms of
 * html_views, while inParagraph_ and paragraphEmpty_ track the paragraph tags, which are opened
 * when text or a paragraph end needs them. finish() comes last and closes the page.
 */
#include "writers/html_writer.h"

#include <cstdio>

#include "import/ansi_text.h"
#include "writers/monospace_tabs.h"
#include "writers/output_buffer.h"
#include "plaintx.h"

namespace ptx::host {

EscapeViews html_views(const TextEncoding& encoding) {
    const LiteralBytes literal{{'&', '<', '>', '>'}, {'\t', '\t'}};
    const FormFunction form = [](uint8_t b, char32_t cp, uint8_t) -> std::string {
        switch (b) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '\t': return "\t";
        case 0: return "";  // padding, not text
        default: break;
        }
        if (cp == kUtf8Byte) return "";
        std::string s;
        append_utf8(s, cp);
        return s;
    };
    std::array<bool, 256> stops{};
    // What these two bytes write depends on the paragraph state, so they go to stop_byte instead
    // of having a fixed form.
    stops['\r'] = stops['\f'] = true;
    return make_escape_views(encoding, form, stops, literal);
}

std::string html_escape(std::string_view utf8) {
    std::string out;
    // Going byte by byte is enough: the bytes of a longer UTF-8 character are all 0x80 or above,
    // so they match no case here.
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

HtmlWriter::HtmlWriter(OutputBuffer& out, std::string title, const TextEncoding& encoding)
    : TokenText<HtmlWriter>(out, html_views(encoding)), out_(out), title_(std::move(title)) {}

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
    // A monospaced page counts tabs in character cells, as a DOS screen did.
    if (setup_.monospace() && regular_ruler(setup_.tabStops)) {
        out_.write(";tab-size:" + std::to_string(kDosTabColumns));
    } else if (const uint16_t interval = setup_.tab_interval(); interval > 0) {
        // A twip is 1/1440 inch: an interval of 720 gives tab-size:0.5in.
        char size[32];
        std::snprintf(size, sizeof size, ";tab-size:%gin", interval / 1440.0);
        out_.write(size);
    }
    // A monospaced body has the fixed-pitch face already, so its paragraphs go without the class;
    // open_paragraph relies on this result.
    mixed_ = mixed_ && !setup_.monospace();
    if (mixed_) {
        out_.write("}\np.cells{font:10pt/1.2 \"Courier New\",Courier,monospace;white-space:pre;overflow-wrap:normal;"
                   "tab-size:" + std::to_string(kDosTabColumns));
    }
    // The p rule was left open for a tab-size; this brace closes it, or closes p.cells when that
    // rule followed.
    out_.write("}\nhr.page{border:0;margin:0;break-after:page}\n</style>\n</head>\n");
    out_.write(setup_.monospace() ? "<body class=\"mono\">\n" : "<body>\n");
}

void HtmlWriter::token(const Token& t) {
    if (t.code == IT_STRING) {
        if (!begun_) begin_document();
        write(t);
    } else if (!begun_) {
        setup_.apply(t.code, t.payload);
    }
}

void HtmlWriter::paragraph_layout(ParagraphLayout layout) {
    // The style sheet is written once, so a layout first announced after that can no longer bring
    // in the class.
    if (!begun_) mixed_ = true;
    layout_ = layout;
}

void HtmlWriter::open_paragraph() {
    if (!inParagraph_) {
        out_.write(mixed_ && layout_ == ParagraphLayout::Fixed ? "<p class=\"cells\">" : "<p>");
        inParagraph_ = true;
        paragraphEmpty_ = true;
    }
}

void HtmlWriter::run_begins() {
    open_paragraph();
    paragraphEmpty_ = false;
}

void HtmlWriter::put_character(char32_t cp) {
    run_begins();
    std::string s;
    append_utf8(s, cp);
    out_.write(s);
}

void HtmlWriter::stop_byte(uint8_t b) {
    if (b == '\r') {
        open_paragraph();
        // A p without content would collapse to no height, so a blank line gets a br: "a\r\rb"
        // gives a paragraph a, one holding a br, then b.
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
    }
}

void HtmlWriter::finish() {
    if (!begun_) begin_document();
    // Runs before the closing tags, so that any text it still writes lands inside the body.
    TokenText<HtmlWriter>::finish();
    if (inParagraph_) out_.write(paragraphEmpty_ ? "<br></p>\n" : "</p>\n");
    inParagraph_ = false;
    out_.write("</body>\n</html>\n");
}

}  // namespace ptx::host
