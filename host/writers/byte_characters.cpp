/*
 * Builds the tables that give each of the 256 byte values its character and its ANSI byte.
 * payload_characters covers the filter's text; original_characters starts from that result and
 * overwrites it for the file's code page. ansi_byte_of searches the other way, from character to
 * byte, through maps shared by all callers under a lock.
 */
#include "writers/byte_characters.h"

#include <map>
#include <mutex>
#include <unordered_map>

#include "writers/dos_glyphs.h"

namespace ptx::host {

namespace {

// Tab, carriage return and form feed keep their meaning; every other
// control character is its picture.
char32_t shown(uint8_t b, char32_t cp) {
    if (b == 0) return 0;
    if (b == '\t' || b == '\r' || b == '\f') return b;
    if (is_dos_glyph_byte(b)) return dos_glyph(b);
    return cp;
}

const UnicodeTable& ansi_unicode(uint16_t ansiCodePage) {
    const UnicodeTable* t = code_page_unicode(ansiCodePage);
    return t != nullptr ? *t : *code_page_unicode(1252);
}

}  // namespace

ByteCharacters payload_characters(const TextEncoding& encoding) {
    ByteCharacters c;
    // Records the page really used, so c.unicode and a later ansi_byte_of call agree when the
    // requested one is unknown.
    c.ansiCodePage = code_page_unicode(encoding.ansiCodePage) != nullptr ? encoding.ansiCodePage : 1252;
    const UnicodeTable& u = ansi_unicode(c.ansiCodePage);
    for (int b = 0; b < 256; ++b) {
        c.unicode[b] = shown(static_cast<uint8_t>(b), u[b]);
        c.ansi[b] = static_cast<uint8_t>(b);
    }
    return c;
}

std::optional<ByteCharacters> original_characters(const TextEncoding& encoding) {
    if (!encoding.glyphs) return std::nullopt;
    ByteCharacters c = payload_characters(encoding);
    if (encoding.fileCodePage == kUtf8CodePage) {
        // Alone, a byte from 0x80 up is no character in UTF-8, so it is marked for decoding; the
        // ASCII half stays as payload_characters set it.
        for (int b = 0x80; b < 256; ++b) {
            c.unicode[b] = kUtf8Byte;
            c.ansi[b] = '?';
        }
        return c;
    }
    const UnicodeTable* u = code_page_unicode(encoding.fileCodePage);
    if (u == nullptr) return std::nullopt;
    const ByteTable* toAnsi = oem_to_ansi_table(encoding.fileCodePage);
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        c.unicode[b] = shown(byte, (*u)[b]);
        if (toAnsi != nullptr) {
            c.ansi[b] = (*toAnsi)[b];
        } else {
            // Without a conversion table only an exact match counts; there is no near substitute,
            // just '?'.
            const auto exact = ansi_byte_of(c.ansiCodePage, (*u)[b]);
            c.ansi[b] = exact ? *exact : static_cast<uint8_t>('?');
        }
    }
    return c;
}

std::optional<uint8_t> ansi_byte_of(uint16_t ansiCodePage, char32_t cp) {
    using Reverse = std::unordered_map<char32_t, uint8_t>;
    static std::mutex mutex;
    static std::map<uint16_t, Reverse> reverse;
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = reverse.find(ansiCodePage);
    if (it == reverse.end()) {
        Reverse r;
        const UnicodeTable& u = ansi_unicode(ansiCodePage);
        for (int b = 0x20; b < 256; ++b) {
            // Undefined bytes and the controls U+0080 to U+009F are left out; when two bytes share
            // a character, emplace keeps the lower.
            if (u[b] != U'\uFFFD' && (u[b] < 0x80 || u[b] >= 0xA0)) r.emplace(u[b], static_cast<uint8_t>(b));
        }
        it = reverse.emplace(ansiCodePage, std::move(r)).first;
    }
    const auto found = it->second.find(cp);
    if (found == it->second.end()) return std::nullopt;
    return found->second;
}

}  // namespace ptx::host
