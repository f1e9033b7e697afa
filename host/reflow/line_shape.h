// What the reflow sees of one line: where its text lies on an 80-column
// screen and what it is made of, measured once as the line arrives.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "reflow/line_masks.h"

namespace ptx::host::reflow {

enum class Marker : uint8_t { None, Bullet, Number, Letter, Roman };

struct LineShape {
    static constexpr std::size_t kMaxGaps = 16;

    bool blank = true;         // nothing visible (spaces, tabs, form feeds, Ctrl-Z)
    bool formFeed = false;     // a page break stands in the line
    bool escape = false;       // an ANSI escape sequence
    bool ruleLine = false;     // drawn of a repeated sign, with little text
    bool endsInRule = false;   // text that runs into a drawn line: "DISCLAIMER -----"
    bool framed = false;       // begins and ends with the same frame sign: the side of a box
    bool openCall = false;     // name( ... with the line ending in ',' or '(': a call or declaration goes on
    bool fileName = false;     // the first word is a DOS file name (NAME.EXT)
    bool codeLike = false;     // signs that prose does not use (/* */, { }, :=, a closing ;)
    bool keyValue = false;     // "key: value" or "key = value" with a short key
    bool sentenceEnd = false;  // ends with . ! ? or : (closing quotes and brackets aside)
    bool innerTab = false;     // a tab after the text has begun
    bool leadingTab = false;   // the indent holds a tab
    Marker marker = Marker::None;
    uint8_t gapCount = 0;
    uint8_t widestGap = 0;  // columns of the widest gap after the text has begun (at most 255)
    uint16_t widestGapStart = 0;  // the column where it begins
    uint8_t boxChars = 0;  // box, block and line-drawing characters (at most 255 counted)
    // Columns where text resumes after a gap of two or more spaces or a tab.
    std::array<uint16_t, kMaxGaps> gapEnds{};
    // Columns where those gaps begin: right-aligned columns (numbers) share these.
    std::array<uint16_t, kMaxGaps> gapStarts{};
    // Columns of the bars ('|') that separate a table's cells, after the text has begun.
    static constexpr std::size_t kMaxBars = 8;
    uint8_t barCount = 0;
    std::array<uint16_t, kMaxBars> bars{};
    uint16_t indent = 0;     // column of the first visible character
    uint16_t end = 0;        // column after the last visible character
    uint16_t markerEnd = 0;  // with a marker: column where the item's text starts
    uint16_t firstWord = 0;  // columns of the first word
    uint16_t visible = 0;    // visible characters
    uint16_t letters = 0;
    uint16_t upper = 0;
    uint16_t words = 0;
    char32_t first = 0;       // first visible character
    char32_t last = 0;        // last visible character
    char32_t beforeLast = 0;  // the one before it
    bool lastAttached = false;  // the two stand together, no space between

    bool operator==(const LineShape&) const = default;
};

// Tabs stop every 8 columns, as on a DOS screen; every other character
// takes one column.
LineShape measure_line(std::string_view utf8);

// The same measure taken one character at a time. measure_line takes it
// for the lines its quick path does not read (control characters but tabs,
// other than ASCII, long lines); the two give the same shape for any line.
LineShape measure_line_per_character(std::string_view utf8);

// What the bytes of a file stand for, as the measure reads them: each
// byte's character and its class.
struct ByteCharacters {
    ByteClasses classes;
    std::array<char32_t, 256> code{};
};

// Bytes read as ASCII; those from 0x80 are left to the measure of every
// character (they are UTF-8).
const ByteCharacters& ascii_characters();
// A code page of one byte a character: code[b] is byte b's character. Bytes
// below 0x80 are ASCII whatever it says.
ByteCharacters byte_characters(std::span<const char32_t, 256> code);

// measure_line of the line the bytes are, read through chars (a byte from
// 0x80 as its character in UTF-8), taken from the bytes as they are (its
// tabs spread to their stops): false, and shape untouched, where the line is
// one it leaves to the measure of every character (a control character
// other than a tab, a byte chars does not read, a line over 256 columns).
// shape comes in blank (a LineShape as it is made).
bool measure_line_bytes(std::span<const uint8_t> bytes, const ByteCharacters& chars, LineShape& shape);

inline bool is_upper(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9) ||
           (c >= 0x400 && c <= 0x42F);
}

inline bool is_lower(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9) ||
           (c >= 0x430 && c <= 0x45F);
}

inline bool is_letter(char32_t c) { return is_upper(c) || is_lower(c) || (c >= 0x100 && c <= 0x24F); }

inline bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

inline bool is_box_drawing(char32_t c) {
    // Box drawing, block elements and the shades; the broken bar is what
    // code page 1252 makes of a DOS box's vertical lines.
    return (c >= 0x2500 && c <= 0x259F) || c == 0xA6;
}

}  // namespace ptx::host::reflow
