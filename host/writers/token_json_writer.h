// JSON Lines, one object per token, for host developers and tests:
//   {"code":17,"name":"IT_STRING","hex":"6f6e65","text":"one"}
// hex is the payload as a host reads it; text (IT_STRING) is its UTF-8
// reading, status (IT_ERROR) the status it carries.
#pragma once

#include <string>
#include <string_view>

#include "writers/token_writer.h"

namespace ptx::host {

class TokenJsonWriter final : public TokenWriter {
public:
    explicit TokenJsonWriter(OutputBuffer& out);
    void token(const Token& token) override;
    void finish() override {}

private:
    OutputBuffer& out_;
    std::string line_;
};

// A JSON string literal (quotes included) of UTF-8 text.
std::string json_quote(std::string_view utf8);

}  // namespace ptx::host
