// File names between the 8-bit character sets of the old system and the file
// system's UTF-8. Names arrive in fixed fields; a name that does not end
// within its field is refused rather than read past.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ptx::plat {

// The longest 8-bit name any service accepts, terminating zero included.
inline constexpr std::size_t kNameField = 128;

// A name in UTF-8: each 8-bit character becomes at most three bytes.
struct Utf8Name {
    char text[kNameField * 3 + 1];
};

// Convert a zero-terminated ANSI or OEM name (in the pages of the pair in
// use, code_page.h) found within its
// first `field` bytes (at most kNameField). Return 0, or the DOS error 3
// (path not found) for a null or unterminated name.
uint16_t ansi_name_to_utf8(const char* ansi, std::size_t field, Utf8Name* out);
uint16_t oem_name_to_utf8(const char* oem, std::size_t field, Utf8Name* out);

// UTF-8 -> ANSI, zero-terminated in out[0..outSize). False when the text is
// not UTF-8, holds a character that the ANSI page lacks, or does not fit.
bool utf8_to_ansi(const char* utf8, char* out, std::size_t outSize);

}  // namespace ptx::plat
