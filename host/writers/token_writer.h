// What every output format receives: the import's tokens in order, then
// finish() once the file has ended.
//
// Each token carries its payload as a host reads it (for IT_STRING the text
// before its zero byte, or with the import's whole-string reading the text up
// to its last byte that is not zero). An IT_STRING may also carry the file's
// own bytes behind its text: original[i] is the byte of the file that
// payload[i] stands for, in the file's code page, for the first
// original.size() bytes of the payload. The filter changes only line ends,
// spaces and tabs, so those bytes are the same in both; every other byte is
// the file's, where the payload holds the filter's ANSI form of it. Past
// original.size() (all of the payload when original is empty) only the ANSI
// form is known.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "encoding/text_encoding.h"

namespace ptx::host {

class OutputBuffer;

// How a paragraph is laid out. Flowing text is set in the document's face
// and wraps at its margins; a Fixed paragraph (box art, a table, code, a
// listing) was laid out in the character cells of an 80-column screen, and
// its columns are its content: a writer shows it in a fixed-pitch face,
// unwrapped, with tabs every 8 cells.
enum class ParagraphLayout : uint8_t { Flowing, Fixed };

struct StringMarks;

struct Token {
    uint16_t code = 0;
    std::span<const uint8_t> payload;
    std::span<const uint8_t> original;  // IT_STRING only: at most payload.size() bytes
    // IT_STRING only, where a stage before the writer found them
    // (string_marks.h).
    const StringMarks* marks = nullptr;
};

class TokenWriter {
public:
    virtual ~TokenWriter() = default;
    virtual void token(const Token& token) = 0;
    // The paragraphs that follow, up to the next call, are laid out so.
    // Called only between paragraphs: before any text, or right after a
    // paragraph end. A call before any text also says that the document
    // mixes both layouts (a writer may then need a second face in its
    // header); without any call every paragraph flows. A document whose face
    // is fixed-pitch already shows every paragraph in cells. Writers of
    // plain text and of tokens have nothing to change.
    virtual void paragraph_layout(ParagraphLayout) {}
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
// encoding: what the payload's and the original bytes stand for.
std::unique_ptr<TokenWriter> make_writer(OutputFormat format, OutputBuffer& out, const std::string& title,
                                         const TextEncoding& encoding = {});

}  // namespace ptx::host
