/*
 * Turns a format's name or an output path's extension into an OutputFormat, and that value into
 * the writer that receives the tokens. Both lookups share one table of names, so a spelling added
 * there also counts as an extension.
 */
#include <algorithm>
#include <cctype>

#include "writers/html_writer.h"
#include "writers/rtf_writer.h"
#include "writers/text_writer.h"
#include "writers/token_json_writer.h"
#include "writers/token_writer.h"

namespace ptx::host {

namespace {
class DiscardWriter final : public TokenWriter {
public:
    void token(const Token&) override {}
    void finish() override {}
};

std::string lower(std::string s) {
    // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which
    // it does not accept.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
}  // namespace

// Leaves *format untouched when the name is unknown; format_from_extension relies on this to keep
// its default. No name yields Discard.
bool parse_format(const std::string& name, OutputFormat* format) {
    const std::string n = lower(name);
    if (n == "rtf") *format = OutputFormat::Rtf;
    else if (n == "html" || n == "htm") *format = OutputFormat::Html;
    else if (n == "text" || n == "txt") *format = OutputFormat::Text;
    else if (n == "tokens" || n == "jsonl") *format = OutputFormat::Tokens;
    else return false;
    return true;
}

OutputFormat format_from_extension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    OutputFormat f = OutputFormat::Rtf;
    // The dot must come after the last slash, or a directory's dot would count: in "out.v2/notes"
    // the dot is at 3 and the slash at 6, so the result stays Rtf.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        parse_format(path.substr(dot + 1), &f);
    }
    return f;
}

const char* format_extension(OutputFormat format) {
    switch (format) {
    case OutputFormat::Rtf: return ".rtf";
    case OutputFormat::Html: return ".html";
    case OutputFormat::Text: return ".txt";
    case OutputFormat::Tokens: return ".jsonl";
    case OutputFormat::Discard: return "";
    }
    return "";
}

std::unique_ptr<TokenWriter> make_writer(OutputFormat format, OutputBuffer& out, const std::string& title,
                                         const TextEncoding& encoding) {
    switch (format) {
    case OutputFormat::Rtf: return std::make_unique<RtfWriter>(out, title, encoding);
    case OutputFormat::Html: return std::make_unique<HtmlWriter>(out, title, encoding);
    case OutputFormat::Text: return std::make_unique<TextWriter>(out, encoding);
    case OutputFormat::Tokens: return std::make_unique<TokenJsonWriter>(out);
    case OutputFormat::Discard: return std::make_unique<DiscardWriter>();
    }
    // Reached only by a value outside the enumerators, so the caller then gets a null pointer.
    return nullptr;
}

}  // namespace ptx::host
