// Plain UTF-8 text: one line per paragraph, LF line ends.
#pragma once

#include "import/eof_mark_hold.h"
#include "writers/escaped_text.h"
#include "writers/token_writer.h"

namespace ptx::host {

// Each byte's UTF-8; a Ctrl-Z stops the loop.
const EscapeTable& text_escape_table();

class TextWriter final : public TokenWriter {
public:
    explicit TextWriter(OutputBuffer& out);
    void token(uint16_t code, std::span<const uint8_t> payload) override;
    void finish() override;

private:
    OutputBuffer& out_;
    EofMarkHold eof_;
    bool lineOpen_ = false;  // text written since the last line end
};

}  // namespace ptx::host
