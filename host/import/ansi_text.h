// Code page 1252 (the filter's ANSI text) to and from UTF-8, the encoding of
// everything the host writes for people and for other programs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ptx::host {

// The UTF-8 bytes of one ANSI byte (1 to 3 bytes).
struct Utf8Char {
    uint8_t len;
    char bytes[3];
};
const std::array<Utf8Char, 256>& ansi_utf8_table();

void append_utf8(std::string& out, char32_t codePoint);
std::string ansi_to_utf8(std::string_view ansi);

// The ANSI spelling of a UTF-8 text, or nullopt when the text is not valid
// UTF-8 or holds a character that code page 1252 lacks.
std::optional<std::string> utf8_to_ansi(std::string_view utf8);

// Decodes UTF-8, turning every invalid byte into U+FFFD, so that any file
// name can be shown and written into a document.
std::u32string decode_utf8_lossy(std::string_view utf8);

}  // namespace ptx::host
