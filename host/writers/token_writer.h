// What every output format receives: the import's tokens in order, each with
// the payload as a host reads it (for IT_STRING the text before its zero
// byte), then finish() once the file has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ptx::host {

class OutputBuffer;

class TokenWriter {
public:
    virtual ~TokenWriter() = default;
    virtual void token(uint16_t code, std::span<const uint8_t> payload) = 0;
    // After IT_END_OF_FILE. Not called when the import failed: the output is
    // then thrown away as a whole.
    virtual void finish() = 0;
};

enum class OutputFormat { Rtf, Html, Text, Tokens, Discard };

// The format named on the command line ("rtf", "html", "text", "tokens").
bool parse_format(const std::string& name, OutputFormat* format);
// The format an output file's extension asks for; Rtf when it says nothing.
OutputFormat format_from_extension(const std::string& path);
const char* format_extension(OutputFormat format);  // ".rtf", ...

// title: the document's name for people (UTF-8), e.g. the input's file name.
std::unique_ptr<TokenWriter> make_writer(OutputFormat format, OutputBuffer& out,
                                         const std::string& title);

}  // namespace ptx::host
