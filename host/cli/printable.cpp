/*
 * Turns arbitrary bytes into text fit for one terminal line. printable walks its input once and
 * sends each position down one of three paths: printable ASCII is copied, other bytes below 0x80
 * become escapes, and the rest is measured by utf8_length and then copied or escaped. say passes
 * its message through printable before writing it.
 */
#include "cli/printable.h"

#include <cstdint>
#include <iostream>

namespace ptx::host {

namespace {

// Two digits come out for each byte, high half first: 0x9B becomes \x9b.
void hex_escape(std::string& out, uint8_t b) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
}

// Length of the well-formed UTF-8 sequence at text[at], 0 when there is none.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    // b(0) needs at to be inside text; the later bytes are read only once the size check below has
    // passed.
    const auto b = [&](std::size_t i) { return static_cast<uint8_t>(text[at + i]); };
    const uint8_t lead = b(0);
    std::size_t n = 0;
    // lo and hi bound the second byte alone. They narrow for E0 and F0, where a lower second byte
    // would be an overlong form, and for F4, where a higher one would pass U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before b(1): with E2 82 at the very end, n is 3 and the third byte would lie
    // outside text.
    if (at + n > text.size()) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    }
    return n;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<uint8_t>(text[at]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            ++at;
            continue;
        }
        // DEL (0x7F) also lands here and leaves through the default case as \x7f.
        if (c < 0x80) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0x1B: out += "\\e"; break;
            default: hex_escape(out, c); break;
            }
            ++at;
            continue;
        }
        const std::size_t n = utf8_length(text, at);
        // U+0080 to U+009F are control characters too (CSI among them).
        if (n == 0 || (n == 2 && c == 0xC2 && static_cast<uint8_t>(text[at + 1]) < 0xA0)) {
            // A malformed sequence costs one byte, so reading resumes right behind it: E2 41 gives
            // \xe2 and then A. A C1 control is escaped whole, as \xc2\x9b.
            const std::size_t bad = n == 0 ? 1 : n;
            for (std::size_t i = 0; i < bad; ++i) hex_escape(out, static_cast<uint8_t>(text[at + i]));
            at += bad;
            continue;
        }
        out.append(text.substr(at, n));
        at += n;
    }
    return out;
}

// The closing newline is written outside printable, which would have turned it into a visible \n.
void say(std::string_view message) { std::cerr << "plaintx: " << printable(message) << "\n"; }

}  // namespace ptx::host
