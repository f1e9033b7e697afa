// The reflow between the filter and a writer: the import's text, every line
// end kept, is cut into lines, each line end decided by the reflow engine,
// and the text passed on to the writer with a paragraph end only where a
// line end is kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reflow/reflow_engine.h"
#include "writers/token_writer.h"

namespace ptx::host::reflow {

class ReflowWriter final : public TokenWriter, private LineSink {
public:
    explicit ReflowWriter(TokenWriter& inner);
    void token(uint16_t code, std::span<const uint8_t> payload) override;
    void finish() override;

private:
    void line(uint64_t number, std::string_view text, LineBreakDecision after) override;
    void end_line(bool continued);
    void end_text();
    void emit(std::span<const uint8_t> bytes);
    void flush_out();

    TokenWriter& inner_;
    ReflowEngine engine_;
    // The file's own bytes of the lines in the engine's window, by line number.
    std::array<std::string, ReflowEngine::kWindow> raw_;
    std::string current_;      // the line being read, as the filter gave it
    std::string utf8_;         // the same line as the engine reads it
    std::vector<uint8_t> out_;  // text for the writer, passed on in large pieces
    bool joinedBefore_ = false;  // the line end before the next line out was joined
    bool ended_ = false;
    bool unterminated_ = false;
};

}  // namespace ptx::host::reflow
