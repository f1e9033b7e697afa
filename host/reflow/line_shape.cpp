#include "reflow/line_shape.h"

#include <algorithm>

namespace ptx::host::reflow {

bool is_upper(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9) ||
           (c >= 0x400 && c <= 0x42F);
}

bool is_lower(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9) ||
           (c >= 0x430 && c <= 0x45F);
}

bool is_letter(char32_t c) { return is_upper(c) || is_lower(c) || (c >= 0x100 && c <= 0x24F); }

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool is_box_drawing(char32_t c) {
    // Box drawing, block elements and the shades; the broken bar is what
    // code page 1252 makes of a DOS box's vertical lines.
    return (c >= 0x2500 && c <= 0x259F) || c == 0xA6;
}

namespace {

constexpr std::size_t kTokenMax = 12;

// Decodes one UTF-8 sequence at s[i]; a byte that starts none is U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int more = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    char32_t cp = b0 & (0x3F >> more);
    for (; more > 0; --more) {
        if (i >= s.size()) return 0xFFFD;
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

bool is_bullet(char32_t c) {
    switch (c) {
    case U'-': case U'*': case U'+': case U'o': case U'\u2022': case U'\u00B7': case U'\u2219':
    case U'\u25E6': case U'\u25CB': case U'\u25CF': case U'\u25A0': case U'\u25AA': case U'\u25BA':
    case U'\u2666': case U'\u2192': case U'\u00BB': case U'\u2013': case U'\u2014': case U'\u00FE':
        return true;
    default: return false;
    }
}

bool is_roman(const char32_t* t, std::size_t n) {
    static constexpr std::u32string_view kNumerals[] = {U"i", U"ii", U"iii", U"iv", U"v", U"vi", U"vii",
                                                        U"viii", U"ix", U"x", U"xi", U"xii"};
    char32_t lower[kTokenMax];
    for (std::size_t k = 0; k < n; ++k) lower[k] = t[k] >= U'A' && t[k] <= U'Z' ? t[k] + 32 : t[k];
    const std::u32string_view word(lower, n);
    return std::find(std::begin(kNumerals), std::end(kNumerals), word) != std::end(kNumerals);
}

// The first word as a list marker: "-", "•", "1.", "2.3.", "1)", "(a)", "b.", "iv)".
Marker marker_of(const char32_t* t, std::size_t n) {
    if (n == 0) return Marker::None;
    if (n == 1) return is_bullet(t[0]) ? Marker::Bullet : Marker::None;
    std::size_t b = 0, e = n;
    const bool open = t[0] == U'(' || t[0] == U'[';
    if (open) b = 1;
    const char32_t close = t[n - 1];
    if (close == U')' || close == U']' || close == U'.') {
        e = n - 1;
    } else if (!open) {
        // "2.1" without its closing dot is still a section number.
        bool dotted = false;
        for (std::size_t k = 0; k < n; ++k) dotted |= t[k] == U'.';
        if (!dotted) return Marker::None;
    } else {
        return Marker::None;
    }
    if (e <= b) return Marker::None;
    // Digits in groups of at most two, separated by dots: 1, 12, 2.1, 4.10.
    std::size_t run = 0;
    bool digits = true;
    for (std::size_t k = b; k < e && digits; ++k) {
        if (is_digit(t[k])) digits = ++run <= 2;
        else if (t[k] == U'.' && run > 0) run = 0;
        else digits = false;
    }
    if (digits && run > 0) return Marker::Number;
    if (e - b == 1 && is_letter(t[b]) && close != U'.') return Marker::Letter;
    if (e - b == 1 && is_letter(t[b]) && close == U'.' && t[b] != U'I' ) return Marker::Letter;
    if (is_roman(t + b, e - b) && close != U'.') return Marker::Roman;
    if (is_roman(t + b, e - b) && is_upper(t[b])) return Marker::Roman;
    return Marker::None;
}

bool is_rule_sign(char32_t c) {
    return c == U'-' || c == U'=' || c == U'_' || c == U'*' || c == U'~' || c == U'#' || c == U'+' ||
           c == U'^' || c == U'\u00AF' || is_box_drawing(c);
}

bool is_frame_sign(char32_t c) {
    return c == U'*' || c == U'|' || c == U'#' || c == U'+' || is_box_drawing(c);
}

// NAME.EXT as DOS names files: up to eight characters, a dot, up to three.
bool is_file_name(const char32_t* t, std::size_t n) {
    std::size_t dot = n;
    for (std::size_t k = 0; k < n; ++k) {
        if (t[k] == U'.') {
            if (dot != n) return false;
            dot = k;
        } else if (!is_letter(t[k]) && !is_digit(t[k]) && t[k] != U'_' && t[k] != U'$' && t[k] != U'~' &&
                   t[k] != U'-') {
            return false;
        }
    }
    if (dot == 0 || dot >= n - 1 || n - dot - 1 > 3) return false;
    bool letter = false;
    for (std::size_t k = dot + 1; k < n; ++k) letter |= is_letter(t[k]);
    return letter;
}

bool is_closer(char32_t c) { return c == U')' || c == U']' || c == U'"' || c == U'\'' || c == U'\u00BB'; }

}  // namespace

LineShape measure_line(std::string_view s) {
    LineShape shape;
    uint32_t col = 0;
    uint32_t spaces = 0;  // spaces since the last visible character
    bool tabbed = false;  // a tab since the last visible character
    bool inWord = false;
    bool firstWordOpen = true;
    char32_t token[kTokenMax]{};
    std::size_t tokenLen = 0;
    bool tokenTooLong = false;
    bool markerPending = false;  // the first word has ended; its item text is next
    char32_t prev = 0;
    uint32_t repeat = 0, longestRepeat = 0, ruleSigns = 0, alnum = 0;
    // Key and value: the first ':' or '=' and how many words stood before it.
    bool keySearch = true;
    int keyWordsBefore = 0;
    uint32_t keyCol = 0;
    char32_t prev2 = 0;
    bool code = false;
    bool identParen = false;  // name(...: a call or a declaration
    uint32_t opens = 0;

    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = next_code_point(s, i);
        if (c == U'\t') {
            col = (col / 8 + 1) * 8;
            if (!shape.blank) {
                tabbed = true;
                shape.innerTab = true;
            }
            if (inWord) inWord = false;
            continue;
        }
        if (c == U' ') {
            ++col;
            ++spaces;
            inWord = false;
            continue;
        }
        if (c == U'\f') {
            shape.formFeed = true;
            continue;
        }
        if (c == 0 || c == 0x1A || c == U'\n' || c == U'\r') continue;
        if (c == 0x1B) shape.escape = true;

        // A visible character.
        if (shape.blank) {
            shape.blank = false;
            shape.indent = static_cast<uint16_t>(std::min<uint32_t>(col, 0xFFFF));
            shape.first = c;
        } else if (!inWord) {
            if (firstWordOpen) {
                firstWordOpen = false;
                markerPending = true;
            }
            if (markerPending) {
                shape.marker = tokenTooLong ? Marker::None : marker_of(token, tokenLen);
                if (shape.marker != Marker::None) shape.markerEnd = static_cast<uint16_t>(std::min<uint32_t>(col, 0xFFFF));
                markerPending = false;
            }
            if ((spaces >= 2 || tabbed) && shape.gapCount < LineShape::kMaxGaps) {
                shape.gapStarts[shape.gapCount] = shape.end;
                shape.gapEnds[shape.gapCount++] = static_cast<uint16_t>(std::min<uint32_t>(col, 0xFFFF));
            }
            if (keySearch && keyWordsBefore < 4) ++keyWordsBefore;
        }
        if (!inWord) ++shape.words;
        inWord = true;
        if (firstWordOpen) {
            if (tokenLen < kTokenMax) token[tokenLen++] = c;
            else tokenTooLong = true;
            shape.firstWord = static_cast<uint16_t>(std::min<uint32_t>(col + 1 - shape.indent, 0xFFFF));
        }
        if (c == U';' && (spaces >= 2 || tabbed || shape.visible == 0)) code = true;  // an assembler's comment
        if (c == U'(' && spaces == 0 && !tabbed && (is_letter(prev) || is_digit(prev) || prev == U'_')) identParen = true;
        if (c == U'(') ++opens;
        spaces = 0;
        tabbed = false;

        if (is_letter(c)) {
            ++shape.letters;
            if (is_upper(c)) ++shape.upper;
        }
        if (is_letter(c) || is_digit(c)) ++alnum;
        if (is_rule_sign(c)) ++ruleSigns;
        if (is_box_drawing(c) && shape.boxChars < 255) ++shape.boxChars;
        repeat = c == prev ? repeat + 1 : 1;
        if (!is_letter(c) && !is_digit(c)) longestRepeat = std::max(longestRepeat, repeat);
        if ((prev == U'/' && c == U'*') || (prev == U'*' && c == U'/') || (prev == U':' && c == U'=') ||
            (prev == U'=' && c == U'=') || c == U'{' || c == U'}' || (prev == U'-' && c == U'>') ||
            (prev == U'&' && c == U'&') || (prev == U'|' && c == U'|')) {
            code = true;
        }
        if (keySearch && (c == U':' || c == U'=')) {
            keySearch = false;
            keyCol = col;
            if (keyWordsBefore == 0) keyWordsBefore = 1;
        } else if (keySearch && (c == U'.' || c == U',' || c == U';' || c == U'(')) {
            keyWordsBefore = 9;  // a sentence, not a key
        }
        prev2 = shape.last;
        shape.beforeLast = prev2;
        shape.last = c;
        prev = c;
        ++shape.visible;
        ++col;
        shape.end = static_cast<uint16_t>(std::min<uint32_t>(col, 0xFFFF));
    }
    if (shape.blank) return shape;
    if (firstWordOpen && !tokenTooLong) {
        // A line of one word may be a bare marker ("-", "1.") of an item whose text follows.
        shape.marker = Marker::None;
    }

    // A run of one sign with little text ("--==[ PART 1 ]==--"), or signs
    // alone in a pattern ("-=-=-=").
    shape.ruleLine = shape.visible >= 3 && ((longestRepeat >= 3 && alnum * 3 < shape.visible &&
                                             ruleSigns * 2 >= shape.visible) ||
                                            (shape.visible >= 5 && ruleSigns == shape.visible));
    shape.endsInRule = !shape.ruleLine && repeat >= 3 && is_rule_sign(shape.last) && shape.last != U'.';
    shape.framed = shape.visible >= 3 && shape.first == shape.last && is_frame_sign(shape.first) &&
                   shape.words >= 2;
    // A preprocessor line: "#define", "#include".
    if (token[0] == U'#' && tokenLen >= 3 && !tokenTooLong) {
        bool word = true;
        for (std::size_t k = 1; k < tokenLen; ++k) word &= is_letter(token[k]);
        code |= word;
    }
    if (shape.last == U'{' || shape.last == U'}') code = true;
    // A statement's end; prose ends a clause with ';' in a long line of words.
    if (shape.last == U';' && (shape.words <= 4 || identParen || shape.beforeLast == U')')) code = true;
    shape.openCall = identParen && (shape.last == U',' || shape.last == U'(');
    shape.fileName = is_file_name(token, tokenLen) && !tokenTooLong;
    shape.codeLike = code;
    // A key of one to three words, its sign within the first 24 columns, a value after it.
    shape.keyValue = keyWordsBefore >= 1 && keyWordsBefore <= 3 && !keySearch && keyCol < shape.indent + 24u &&
                     keyCol + 1 < shape.end && shape.first != U':' && shape.first != U'=';

    char32_t endSign = shape.last;
    if (is_closer(endSign) && shape.visible > 1) endSign = shape.beforeLast;
    shape.sentenceEnd = endSign == U'.' || endSign == U'!' || endSign == U'?' || endSign == U':';
    return shape;
}

}  // namespace ptx::host::reflow
