// The command line's mistakes in this program's words: the parser's stock
// messages ("file: At Most 1 required but received 2") name its internals,
// not what the person typed or should type instead.
#pragma once

#include <string>

namespace ptx::host {

// The message for a parser error whose stock text is parserMessage, on a
// command line whose command is command (empty when it has none); the stock
// text itself for one this program has no words for.
std::string usage_error_message(const std::string& parserMessage, const std::string& command);

}  // namespace ptx::host
