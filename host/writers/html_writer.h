// A UTF-8 HTML page: one paragraph per paragraph end of the import, tabs at
// the ruler's stops, the import's face (fixed-pitch or proportional).
#pragma once

#include <string>

#include "import/document_setup.h"
#include "import/eof_mark_hold.h"
#include "writers/escaped_text.h"
#include "writers/token_writer.h"

namespace ptx::host {

class HtmlWriter final : public TokenWriter {
public:
    HtmlWriter(OutputBuffer& out, std::string title);
    void token(uint16_t code, std::span<const uint8_t> payload) override;
    void finish() override;

private:
    void begin_document();
    void text(std::span<const uint8_t> bytes);
    void put_char(uint8_t b);
    void open_paragraph();

    OutputBuffer& out_;
    std::string title_;
    DocumentSetup setup_;
    EofMarkHold eof_;
    bool begun_ = false;
    bool inParagraph_ = false;
    bool paragraphEmpty_ = true;
};

// Each byte's form in a paragraph; paragraph and page ends and Ctrl-Z stop
// the loop.
const EscapeTable& html_escape_table();

// Escapes &, <, > and " for HTML text and attribute values.
std::string html_escape(std::string_view utf8);

}  // namespace ptx::host
