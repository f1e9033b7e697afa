// A UTF-8 HTML page: one paragraph per paragraph end of the import, tabs at
// the ruler's stops (every 8 columns when monospaced), the import's face
// (fixed-pitch or proportional). In a page that mixes laid-out paragraphs with
// flowing ones (token_writer.h) the laid-out ones are of class "cells": a
// fixed-pitch face, unwrapped, a tab every 8 cells.
#pragma once

#include <string>

#include "import/document_setup.h"
#include "writers/escape_views.h"
#include "writers/token_writer.h"

namespace ptx::host {

// Each byte's form in a paragraph, in both views; paragraph and page ends and
// Ctrl-Z stop the loop.
EscapeViews html_views(const TextEncoding& encoding);

class HtmlWriter final : public TokenWriter, private TokenText<HtmlWriter> {
public:
    HtmlWriter(OutputBuffer& out, std::string title, const TextEncoding& encoding = {});
    void token(const Token& token) override;
    void paragraph_layout(ParagraphLayout layout) override;
    void finish() override;

private:
    friend class TokenText<HtmlWriter>;
    void begin_document();
    void open_paragraph();
    void run_begins();
    void run_written(const char*, std::size_t) {}
    void stop_byte(uint8_t b);
    void put_character(char32_t cp);

    OutputBuffer& out_;
    std::string title_;
    DocumentSetup setup_;
    bool begun_ = false;
    bool inParagraph_ = false;
    bool paragraphEmpty_ = true;
    bool mixed_ = false;  // some paragraphs are laid out in cells
    ParagraphLayout layout_ = ParagraphLayout::Flowing;
};

// Escapes &, <, > and " for HTML text and attribute values.
std::string html_escape(std::string_view utf8);

}  // namespace ptx::host
