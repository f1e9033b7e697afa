/*
 * Converts text through single code points: UTF-8 is decoded one sequence at a time and each code
 * point is looked up in a reverse table of the page, while ANSI bytes index the page directly and
 * are then encoded. Between the steps a zero length or a zero byte means failure, so a U+0000 in
 * the text fails the conversion to ANSI. The reverse tables are the only shared state, built at
 * the first lookup that needs them and constant afterwards.
 */
#include "utf8_ansi.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace ptx::cp {
namespace {

// Each page's upper half sorted by code point, built once for every page.
using Reverse = std::array<std::pair<uint16_t, uint8_t>, 128>;

// The table's address identifies the page, so a copy of a page at another address finds no entry
// here.
struct PageReverse {
    const uint16_t* page;
    Reverse upper;
};

const std::vector<PageReverse>& reverses() {
    static const std::vector<PageReverse> all = [] {
        std::vector<PageReverse> v;
        for (const CodePage& p : code_pages()) {
            PageReverse r{p.to_unicode, {}};
            for (int b = 0x80; b < 0x100; ++b) r.upper[b - 0x80] = {p.to_unicode[b], static_cast<uint8_t>(b)};
            std::sort(r.upper.begin(), r.upper.end());
            v.push_back(r);
        }
        return v;
    }();
    return all;
}

}  // namespace

Utf8Step decode_utf8(std::string_view s) {
    if (s.empty()) return {};
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t min = 0;
    if (b0 < 0x80) {
        return {b0, 1};
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {};
    }
    if (s.size() < len) return {};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[k]);
        if ((b & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, len};
}

std::u32string decode_utf8_lossy(std::string_view s) {
    std::u32string out;
    while (!s.empty()) {
        const Utf8Step step = decode_utf8(s);
        out.push_back(step.len != 0 ? step.cp : U'\uFFFD');
        // A failure skips one byte, not the announced length, so E2 82 41 gives two U+FFFD and
        // then keeps the 'A'.
        s.remove_prefix(step.len != 0 ? step.len : 1);
    }
    return out;
}

std::size_t encode_utf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        // U+20AC splits into 2, 0x02 and 0x2C, giving E2 82 AC.
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

void append_utf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, encode_utf8(cp, bytes));
}

uint8_t ansi_byte_for(const uint16_t* page, char32_t cp) {
    if (cp == 0 || cp == 0xFFFD || cp > 0xFFFF) return 0;  // U+FFFD marks a byte a page leaves undefined
    if (cp < 0x80) return static_cast<uint8_t>(cp);  // every page keeps ASCII
    for (const PageReverse& r : reverses()) {
        if (r.page != page) continue;
        // Stored bytes start at 0x80, so a key with byte 0 sorts before every entry of its code
        // point and the search lands on the lowest byte, as the linear scan below does.
        const std::pair<uint16_t, uint8_t> key{static_cast<uint16_t>(cp), 0};
        const auto it = std::lower_bound(r.upper.begin(), r.upper.end(), key);
        return it != r.upper.end() && it->first == cp ? it->second : 0;
    }
    for (int b = 0x80; b < 0x100; ++b) {  // a table that is not one of the pages
        if (page[b] == cp) return static_cast<uint8_t>(b);
    }
    return 0;
}

bool utf8_to_ansi(std::string_view utf8, std::span<char> out, const uint16_t* page) {
    if (out.empty()) return false;
    std::size_t n = 0;
    bool ok = true;
    while (ok && !utf8.empty()) {
        const Utf8Step step = decode_utf8(utf8);
        const uint8_t b = step.len != 0 ? ansi_byte_for(page, step.cp) : 0;
        // The spare place is for the terminator: a span of 4 takes 3 characters.
        ok = b != 0 && n + 1 < out.size();
        if (ok) {
            out[n++] = static_cast<char>(b);
            utf8.remove_prefix(step.len);
        }
    }
    out[ok ? n : 0] = 0;  // never a half-converted name
    return ok;
}

std::optional<std::string> utf8_to_ansi(std::string_view utf8, const uint16_t* page) {
    std::string out(utf8.size() + 1, '\0');  // one ANSI byte per character at most
    if (!utf8_to_ansi(utf8, std::span<char>(out), page)) return std::nullopt;
    // No converted byte is zero, so the first zero is the terminator. A two-byte character gets a
    // buffer of 3 and leaves a string of length 1.
    out.resize(out.find('\0'));
    return out;
}

std::string ansi_to_utf8(std::string_view ansi, const uint16_t* page) {
    std::string out;
    out.reserve(ansi.size());
    // The unsigned byte keeps the index in 0 to 255, so page needs 256 entries.
    for (unsigned char b : ansi) append_utf8(out, page[b]);
    return out;
}

}  // namespace ptx::cp
