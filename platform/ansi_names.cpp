// Name conversion through the code-page tables.
#include "ansi_names.h"

#include <cstring>

#include "code_page.h"
#include "dos_services.h"

namespace ptx::plat {
namespace {

char* put_utf8(char* p, uint16_t cp) {
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

uint16_t to_utf8(const uint16_t* table, const char* name, std::size_t field, Utf8Name* out) {
    out->text[0] = 0;
    if (name == nullptr) return DOSERR_PATH_NOT_FOUND;
    if (field > kNameField) field = kNameField;
    const void* end = std::memchr(name, 0, field);
    if (end == nullptr) return DOSERR_PATH_NOT_FOUND;
    char* p = out->text;
    for (const char* s = name; s != end; ++s) p = put_utf8(p, table[static_cast<uint8_t>(*s)]);
    *p = 0;
    return 0;
}

// Unicode -> the ANSI page for the characters it holds; 0 for the rest (and
// for U+0000, which never reaches the lookup).
uint8_t ansi_from_unicode(uint32_t cp) {
    if (cp < 0x80) return static_cast<uint8_t>(cp);
    const uint16_t* table = current_code_pages().ansi_to_unicode;
    for (int b = 0x80; b < 0x100; ++b) {
        if (table[b] == cp) return static_cast<uint8_t>(b);
    }
    return 0;
}

}  // namespace

uint16_t ansi_name_to_utf8(const char* ansi, std::size_t field, Utf8Name* out) {
    return to_utf8(current_code_pages().ansi_to_unicode, ansi, field, out);
}

uint16_t oem_name_to_utf8(const char* oem, std::size_t field, Utf8Name* out) {
    return to_utf8(current_code_pages().oem_to_unicode, oem, field, out);
}

namespace {

bool utf8_to_ansi_unchecked(const char* utf8, char* out, std::size_t outSize) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8);
    std::size_t n = 0;
    while (*s != 0) {
        uint32_t cp = 0;
        int more = 0;
        if (*s < 0x80) {
            cp = *s;
        } else if ((*s & 0xE0) == 0xC0) {
            cp = *s & 0x1F;
            more = 1;
        } else if ((*s & 0xF0) == 0xE0) {
            cp = *s & 0x0F;
            more = 2;
        } else {
            return false;  // four-byte sequences lie outside every ANSI page, and stray bytes are no UTF-8
        }
        ++s;
        for (int i = 0; i < more; ++i, ++s) {
            if ((*s & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (*s & 0x3F);
        }
        if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800)) return false;  // overlong
        const uint8_t b = ansi_from_unicode(cp);
        if (b == 0) return false;
        if (n + 1 >= outSize) return false;
        out[n++] = static_cast<char>(b);
    }
    out[n] = 0;
    return true;
}

}  // namespace

bool utf8_to_ansi(const char* utf8, char* out, std::size_t outSize) {
    if (out == nullptr || outSize == 0) return false;
    if (utf8 != nullptr && utf8_to_ansi_unchecked(utf8, out, outSize)) return true;
    out[0] = 0;  // never a half-converted name
    return false;
}

}  // namespace ptx::plat
