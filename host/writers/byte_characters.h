// The character each byte stands for in one view of an import's text: the
// filter's ANSI text, or the file's own bytes in the file's code page. A DOS
// screen showed the control characters as pictures (dos_glyphs.h), and so do
// both views; a zero byte is padding and stands for nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "encoding/code_page_lookup.h"
#include "encoding/text_encoding.h"

namespace ptx::host {

// A byte that starts or continues a UTF-8 sequence: the writers decode it.
inline constexpr char32_t kUtf8Byte = 0xFFFFFFFF;

struct ByteCharacters {
    UnicodeTable unicode{};  // what a reader should see; 0 for a zero byte
    ByteTable ansi{};        // the ANSI byte the filter's table gives it ('?' where none)
    uint16_t ansiCodePage = 1252;
};

// The filter's text in the ANSI code page of the encoding.
ByteCharacters payload_characters(const TextEncoding& encoding);

// The file's bytes; nullopt when the host cannot tell their characters (or
// the encoding asks for the ANSI forms alone).
std::optional<ByteCharacters> original_characters(const TextEncoding& encoding);

// The byte of the ANSI code page that is exactly this character, if any.
std::optional<uint8_t> ansi_byte_of(uint16_t ansiCodePage, char32_t cp);

}  // namespace ptx::host
