// RTF for word processors: an ANSI document in the ANSI code page of the
// import, with the import's tab stops on every paragraph and its face as the
// font. Characters the ANSI code page lacks are \uN, with the filter's ANSI
// form after them for readers without Unicode. A document that mixes laid-out
// paragraphs with flowing ones (token_writer.h) names Courier New beside its
// face and sets those paragraphs in it, 10 point with a tab every 8 cells.
#pragma once

#include <string>

#include "import/document_setup.h"
#include "writers/escape_views.h"
#include "writers/token_writer.h"

namespace ptx::host {

// How each byte is written, in both views; Ctrl-Z stops the loop, since
// whether it is written depends on what follows it.
EscapeViews rtf_views(const TextEncoding& encoding);

class RtfWriter final : public TokenWriter, private TokenText<RtfWriter> {
public:
    RtfWriter(OutputBuffer& out, std::string title, const TextEncoding& encoding = {});
    void token(const Token& token) override;
    void paragraph_layout(ParagraphLayout layout) override;
    void finish() override;

private:
    friend class TokenText<RtfWriter>;
    void begin_document();
    void paragraph_format();
    // What opens a paragraph: of a laid-out one (cells) or a flowing one.
    std::string paragraph_words(bool cells) const;
    void run_begins() {}
    void run_written(const char*, std::size_t) {}
    void stop_byte(uint8_t) {}
    void put_character(char32_t cp);

    OutputBuffer& out_;
    std::string title_;
    DocumentSetup setup_;
    bool begun_ = false;
    bool mixed_ = false;  // some paragraphs are laid out in cells
    ParagraphLayout layout_ = ParagraphLayout::Flowing;
    std::size_t cellFont_ = 0;  // the font table's entry for laid-out paragraphs
    std::string flowingFormat_, cellFormat_;  // paragraph_words, once made
};

}  // namespace ptx::host
