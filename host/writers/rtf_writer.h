// RTF for word processors: an ANSI (code page 1252) document with the
// import's tab stops on every paragraph and its face as the font.
#pragma once

#include <array>
#include <string>

#include "import/document_setup.h"
#include "import/eof_mark_hold.h"
#include "writers/escaped_text.h"
#include "writers/token_writer.h"

namespace ptx::host {

// How each ANSI byte is written; in `fast` a Ctrl-Z stops the loop, since
// whether it is written depends on what follows it.
struct RtfTable {
    std::array<std::string, 256> escape;
    EscapeTable fast;
};
const RtfTable& rtf_table();

class RtfWriter final : public TokenWriter {
public:
    RtfWriter(OutputBuffer& out, std::string title);
    void token(uint16_t code, std::span<const uint8_t> payload) override;
    void finish() override;

private:
    void begin_document();
    void text(std::span<const uint8_t> bytes);
    void put_escaped(uint8_t b);

    OutputBuffer& out_;
    const RtfTable& table_;
    std::string title_;
    DocumentSetup setup_;
    EofMarkHold eof_;
    bool begun_ = false;
};

}  // namespace ptx::host
