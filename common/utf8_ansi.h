// UTF-8 <-> an ANSI code page: the one converter of names and text that the
// module's platform (names to and from the file system) and the host (names
// for the module, text for people) share, so that both read a name alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "code_pages.h"

namespace ptx::cp {

// One UTF-8 sequence at the start of s: its code point and length. Length 0
// when the bytes there are no UTF-8: a stray continuation or lead byte, a
// truncated sequence, an overlong form, a surrogate, or beyond U+10FFFF.
struct Utf8Step {
    char32_t cp = 0;
    std::size_t len = 0;
};
Utf8Step decode_utf8(std::string_view s);

// Decodes UTF-8, turning every byte that is no UTF-8 into U+FFFD, so that
// any name can be shown and written into a document.
std::u32string decode_utf8_lossy(std::string_view utf8);

// Writes the UTF-8 form of cp (1 to 4 bytes) at out and returns its length.
std::size_t encode_utf8(char32_t cp, char* out);
void append_utf8(std::string& out, char32_t cp);

// The byte of the ANSI page (its byte -> UTF-16 table) that stands for cp;
// 0 when the page lacks it, as for U+0000, U+FFFD and everything beyond
// U+FFFF.
uint8_t ansi_byte_for(const uint16_t* page, char32_t cp);

// The ANSI spelling of a UTF-8 text, zero-terminated in out. False, with out
// empty, when the text is no UTF-8, holds a character the page lacks, or does
// not fit (with its zero) in out.
bool utf8_to_ansi(std::string_view utf8, std::span<char> out, const uint16_t* page);
std::optional<std::string> utf8_to_ansi(std::string_view utf8, const uint16_t* page = kAnsiToUnicode);

std::string ansi_to_utf8(std::string_view ansi, const uint16_t* page = kAnsiToUnicode);

}  // namespace ptx::cp
