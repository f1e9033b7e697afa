// Plain UTF-8 text: one line per paragraph, LF line ends.
#pragma once

#include "writers/escape_views.h"
#include "writers/token_writer.h"

namespace ptx::host {

// Each byte's UTF-8 in both views; a Ctrl-Z stops the loop.
EscapeViews text_views(const TextEncoding& encoding);

class TextWriter final : public TokenWriter, private TokenText<TextWriter> {
public:
    explicit TextWriter(OutputBuffer& out, const TextEncoding& encoding = {});
    void token(const Token& token) override;
    void finish() override;

private:
    friend class TokenText<TextWriter>;
    void run_begins() {}
    // Every form but a paragraph end's holds something other than a line
    // feed, so the last byte written tells whether a line is open.
    void run_written(const char* p, std::size_t n) {
        if (n > 0) lineOpen_ = p[n - 1] != '\n';
    }
    void stop_byte(uint8_t) {}
    void put_character(char32_t cp);

    OutputBuffer& out_;
    bool lineOpen_ = false;  // text written since the last line end
};

}  // namespace ptx::host
