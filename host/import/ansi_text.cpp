#include "import/ansi_text.h"

#include <unordered_map>

#include "code_pages.h"

namespace ptx::host {

namespace {

Utf8Char encode(char32_t cp) {
    Utf8Char c{};
    if (cp < 0x80) {
        c.len = 1;
        c.bytes[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        c.len = 2;
        c.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        c.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        c.len = 3;
        c.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        c.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        c.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return c;
}

const std::unordered_map<char32_t, uint8_t>& unicode_to_ansi() {
    static const auto table = [] {
        std::unordered_map<char32_t, uint8_t> m;
        for (int b = 0; b < 256; ++b) m.emplace(ptx::cp::kAnsiToUnicode[b], static_cast<uint8_t>(b));
        return m;
    }();
    return table;
}

}  // namespace

const std::array<Utf8Char, 256>& ansi_utf8_table() {
    static const auto table = [] {
        std::array<Utf8Char, 256> t{};
        for (int b = 0; b < 256; ++b) t[b] = encode(ptx::cp::kAnsiToUnicode[b]);
        return t;
    }();
    return table;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string ansi_to_utf8(std::string_view ansi) {
    const auto& table = ansi_utf8_table();
    std::string out;
    out.reserve(ansi.size());
    for (unsigned char b : ansi) out.append(table[b].bytes, table[b].len);
    return out;
}

std::u32string decode_utf8_lossy(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            len = 1, cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        }
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.push_back(cp);
            i += len;
        } else {
            out.push_back(U'\uFFFD');
            i += 1;
        }
    }
    return out;
}

std::optional<std::string> utf8_to_ansi(std::string_view utf8) {
    const auto& map = unicode_to_ansi();
    std::string out;
    out.reserve(utf8.size());
    // Code page 1252 has no U+FFFD, so an invalid byte never maps.
    for (char32_t cp : decode_utf8_lossy(utf8)) {
        const auto it = map.find(cp);
        if (it == map.end() || it->second == 0) return std::nullopt;
        out.push_back(static_cast<char>(it->second));
    }
    return out;
}

}  // namespace ptx::host
