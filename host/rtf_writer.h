// RTF for word processors: an ANSI (code page 1252) document with the
// import's tab stops on every paragraph and its face as the font.
#pragma once

#include <string>

#include "document_setup.h"
#include "eof_mark_hold.h"
#include "token_writer.h"

namespace ptx::host {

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
    std::string title_;
    DocumentSetup setup_;
    EofMarkHold eof_;
    bool begun_ = false;
};

}  // namespace ptx::host
