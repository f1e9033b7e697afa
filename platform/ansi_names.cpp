// Name conversion through the code-page tables.
#include "ansi_names.h"

#include <cstring>

#include "code_page.h"
#include "dos_errors.h"
#include "utf8_ansi.h"

namespace ptx::plat {
namespace {

uint16_t to_utf8(const uint16_t* table, const char* name, std::size_t field, Utf8Name* out) {
    out->text[0] = 0;
    if (name == nullptr) return DOSERR_PATH_NOT_FOUND;
    if (field > kNameField) field = kNameField;
    // The zero has to lie inside the field, so with the cap of 128 a name has at most 127
    // characters; at three bytes each that is 381 bytes plus the zero, within the 385 of
    // out->text.
    const void* end = std::memchr(name, 0, field);
    if (end == nullptr) return DOSERR_PATH_NOT_FOUND;
    char* p = out->text;
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed. In
    // page 1252, 0x8A gives U+0160, two bytes in UTF-8, so p moves on by two.
    for (const char* s = name; s != end; ++s) p += ptx::cp::encode_utf8(table[static_cast<uint8_t>(*s)], p);
    *p = 0;
    return 0;
}

}  // namespace

uint16_t ansi_name_to_utf8(const char* ansi, std::size_t field, Utf8Name* out) {
    return to_utf8(current_code_pages().ansi_to_unicode, ansi, field, out);
}

uint16_t oem_name_to_utf8(const char* oem, std::size_t field, Utf8Name* out) {
    return to_utf8(current_code_pages().oem_to_unicode, oem, field, out);
}

bool utf8_to_ansi(const char* utf8, char* out, std::size_t outSize) {
    if (out == nullptr || outSize == 0) return false;
    if (utf8 == nullptr) {
        out[0] = 0;
        return false;
    }
    return ptx::cp::utf8_to_ansi(utf8, std::span<char>(out, outSize), current_code_pages().ansi_to_unicode);
}

}  // namespace ptx::plat
