#include "reflow/line_shape.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ptx::host::reflow {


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
    // Most first words have no dot: no name, and nothing more to look at.
    if (std::find(t, t + n, U'.') == t + n) return false;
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

namespace {

// What a character is, as the measures below ask it (line_masks.h): one
// lookup per character for ASCII, the functions above for the rest.
uint8_t classify_slow(char32_t c) {
    uint8_t k = 0;
    if (is_letter(c)) k |= kLetter;
    if (is_upper(c)) k |= kUpper;
    if (is_digit(c)) k |= kDigit;
    if (is_rule_sign(c)) k |= kRuleSign;
    if (is_box_drawing(c)) k |= kBox;
    switch (c) {
    case U';': case U'(': case U':': case U'=': case U'/': case U'*': case U'-': case U'>': case U'&':
    case U'|': case U'.': case U',': case U'{': case U'}': case U'\u2502': case U'\u2551':
        k |= kSign;
        break;
    default: break;
    }
    return k;
}

const std::array<uint8_t, 128> kAscii = [] {
    std::array<uint8_t, 128> k{};
    for (char32_t c = 0; c < 128; ++c) k[c] = classify_slow(c);
    return k;
}();

inline uint8_t classify(char32_t c) { return c < 128 ? kAscii[c] : classify_slow(c); }

// The counts a character adds, four 16-bit fields in one word (a line
// holds fewer than 65536 characters): letters, capitals, letters and
// digits, rule signs.
constexpr uint64_t kCountLetter = 1, kCountUpper = 1ull << 16, kCountAlnum = 1ull << 32,
                   kCountRule = 1ull << 48;

inline uint64_t counts_of(uint8_t k) {
    return ((k & kLetter) ? kCountLetter : 0) | ((k & kUpper) ? kCountUpper : 0) |
           ((k & (kLetter | kDigit)) ? kCountAlnum : 0) | ((k & kRuleSign) ? kCountRule : 0);
}

const std::array<uint64_t, 128> kAsciiCounts = [] {
    std::array<uint64_t, 128> t{};
    for (std::size_t c = 0; c < 128; ++c) t[c] = counts_of(kAscii[c]);
    return t;
}();

// ASCII letters and digits, the bulk of every line: a word's middle needs
// nothing but its counts.
const std::array<bool, 128> kAsciiWordChar = [] {
    std::array<bool, 128> t{};
    for (std::size_t c = 0; c < 128; ++c) t[c] = (kAscii[c] & (kLetter | kDigit)) != 0;
    return t;
}();

inline uint16_t clip(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)); }

}  // namespace

LineShape measure_line_per_character(std::string_view s) {
    // The counts below have room for 65535 characters: a longer line is
    // measured by its beginning.
    s = s.substr(0, 0xFFFF);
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
    uint32_t repeat = 0, longestRepeat = 0, box = 0;
    uint64_t counts = 0;
    uint32_t visible = 0, words = 0, end = 0;
    char32_t last = 0, beforeLast = 0;
    bool lastAttached = false;  // no space between the last two visible characters
    // Key and value: the first ':' or '=' and how many words stood before it.
    bool keySearch = true;
    int keyWordsBefore = 0;
    uint32_t keyCol = 0;
    bool code = false;
    bool identParen = false;  // name(...: a call or a declaration
    bool pointer = false;     // type* : a declaration, when the line is a short fragment
    uint32_t opens = 0;

    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        char32_t c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
        } else {
            c = next_code_point(s, i);
        }
        if (c == U' ') {
            ++col;
            ++spaces;
            inWord = false;
            continue;
        }
        if (c < 0x20) {
            if (c == U'\t') {
                if (visible == 0) shape.leadingTab = true;
                col = (col / 8 + 1) * 8;
                if (visible > 0) {
                    tabbed = true;
                    shape.innerTab = true;
                }
                inWord = false;
                continue;
            }
            if (c == U'\f') {
                shape.formFeed = true;
                continue;
            }
            if (c == 0 || c == 0x1A || c == U'\n' || c == U'\r') continue;
            if (c == 0x1B) shape.escape = true;
        }

        // A visible character.
        if (!inWord) {
            if (visible == 0) {
                shape.indent = clip(col);
                shape.first = c;
            } else {
                if (firstWordOpen) {
                    firstWordOpen = false;
                    markerPending = true;
                }
                if (markerPending) {
                    shape.marker = tokenTooLong ? Marker::None : marker_of(token, tokenLen);
                    if (shape.marker != Marker::None) shape.markerEnd = clip(col);
                    markerPending = false;
                }
                if (col - end > shape.widestGap) {
                    shape.widestGap = static_cast<uint8_t>(std::min<uint32_t>(col - end, 255));
                    shape.widestGapStart = clip(end);
                }
                if ((spaces >= 2 || tabbed) && shape.gapCount < LineShape::kMaxGaps) {
                    shape.gapStarts[shape.gapCount] = clip(end);
                    shape.gapEnds[shape.gapCount++] = clip(col);
                }
                if (keySearch && keyWordsBefore < 4) ++keyWordsBefore;
            }
            ++words;
            inWord = true;
        }
        if (firstWordOpen) {
            if (tokenLen < kTokenMax) token[tokenLen++] = c;
            else tokenTooLong = true;
            shape.firstWord = clip(col + 1 - shape.indent);
        }
        const uint8_t k = classify(c);
        if (k & kSign) {
            if (c == U';' && (spaces >= 2 || tabbed || visible == 0)) code = true;  // an assembler's comment
            // A pointer in a declaration: "char* name", "void** p)".
            if (c == U'*' && (classify(prev) & kLetter) && i < n &&
                (s[i] == ' ' || s[i] == ')' || s[i] == '*' || s[i] == ',')) {
                pointer = true;
            }
            if (c == U'(') {
                if (spaces == 0 && !tabbed && ((classify(prev) & (kLetter | kDigit)) || prev == U'_')) identParen = true;
                ++opens;
            }
            if ((prev == U'/' && c == U'*') || (prev == U'*' && c == U'/') || (prev == U':' && c == U'=') ||
                (prev == U'=' && c == U'=') || c == U'{' || c == U'}' || (prev == U'-' && c == U'>') ||
                (prev == U'&' && c == U'&') || (prev == U'|' && c == U'|')) {
                code = true;
            }
            if ((c == U'|' || c == U'\u2502' || c == U'\u2551') && visible > 0 && shape.barCount < LineShape::kMaxBars) {
                shape.bars[shape.barCount++] = clip(col);
            }
            if (keySearch && (c == U':' || c == U'=')) {
                keySearch = false;
                keyCol = col;
                if (keyWordsBefore == 0) keyWordsBefore = 1;
            } else if (keySearch && (c == U'.' || c == U',' || c == U';' || c == U'(')) {
                keyWordsBefore = 9;  // a sentence, not a key
            }
        }
        lastAttached = spaces == 0 && !tabbed && visible > 0;
        spaces = 0;
        tabbed = false;

        counts += c < 128 ? kAsciiCounts[c] : counts_of(k);
        box += (k & kBox) != 0;
        repeat = c == prev ? repeat + 1 : 1;
        if (!(k & (kLetter | kDigit)) && repeat > longestRepeat) longestRepeat = repeat;
        beforeLast = last;
        last = c;
        ++visible;
        ++col;
        if (!firstWordOpen && (k & (kLetter | kDigit))) {
            // The rest of the word, as long as it is ASCII letters and digits.
            std::size_t j = i;
            while (j < n && static_cast<unsigned char>(s[j]) < 128 && kAsciiWordChar[static_cast<unsigned char>(s[j])]) {
                counts += kAsciiCounts[static_cast<unsigned char>(s[j])];
                ++j;
            }
            if (j > i) {
                const std::size_t run = j - i;
                beforeLast = run >= 2 ? static_cast<unsigned char>(s[j - 2]) : last;
                last = static_cast<unsigned char>(s[j - 1]);
                repeat = 1;
                lastAttached = true;
                visible += static_cast<uint32_t>(run);
                col += static_cast<uint32_t>(run);
                i = j;
            }
        }
        prev = last;
        end = col;
    }
    const uint32_t letters = static_cast<uint32_t>(counts & 0xFFFF);
    const uint32_t upper = static_cast<uint32_t>((counts >> 16) & 0xFFFF);
    const uint32_t alnum = static_cast<uint32_t>((counts >> 32) & 0xFFFF);
    const uint32_t ruleSigns = static_cast<uint32_t>(counts >> 48);
    shape.blank = visible == 0;
    shape.visible = clip(visible);
    shape.words = clip(words);
    shape.letters = clip(letters);
    shape.upper = clip(upper);
    shape.boxChars = static_cast<uint8_t>(std::min<uint32_t>(box, 255));
    shape.end = clip(end);
    shape.last = last;
    shape.beforeLast = beforeLast;
    shape.lastAttached = lastAttached;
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
    if (pointer && shape.words <= 4) code = true;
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

namespace {

uint8_t sign_class(char32_t c) {
    uint8_t k = 0;
    switch (c) {
    case U';': case U'(': case U'=': case U'/': case U'*': case U'>': case U'&': case U'|': case U'{': case U'}':
    case U'\u2502': case U'\u2551':
        k |= kCodeSign;
        break;
    default: break;
    }
    if (c == U'.' || c == U',' || c == U';' || c == U'(') k |= kKeyBreak;
    if (c == U':' || c == U'=') k |= kKeySign;
    if (is_rule_sign(c)) k |= kRuleMark;
    if (is_box_drawing(c)) k |= kBoxMark;
    return k;
}

ByteCharacters make_ascii_characters() {
    ByteCharacters t;
    for (std::size_t b = 0; b < 256; ++b) {
        t.code[b] = static_cast<char32_t>(b);
        const bool unread = b < 0x20 || b >= 0x80;
        t.classes.of[b] = unread ? kUnread : b == ' ' ? 0 : kVisible | kAscii[b];
        t.classes.signs[b] = unread ? 0 : sign_class(static_cast<char32_t>(b));
    }
    return t;
}

}  // namespace

const ByteCharacters& ascii_characters() {
    static const ByteCharacters t = make_ascii_characters();
    return t;
}

ByteCharacters byte_characters(std::span<const char32_t, 256> code) {
    ByteCharacters t = make_ascii_characters();
    for (std::size_t b = 0x80; b < 256; ++b) {
        const char32_t c = code[b];
        // A byte read as ASCII or as no character at all is left to the
        // measure of every character.
        if (c < 0x80 || c > 0x10FFFF) continue;
        t.code[b] = c;
        t.classes.of[b] = kVisible | classify_slow(c);
        t.classes.signs[b] = sign_class(c);
    }
    return t;
}

namespace {

// Fills in shape, which comes in blank; false, and shape untouched, where
// the line is not one the masks read. Each byte is one column there, and
// what the measures ask of the line can be taken for all its columns at
// once, from the masks. tabs: the columns (spaces in buf) that tabs of the
// line filled.
bool measure_quick(const uint8_t* buf, std::size_t n, const ByteCharacters& chars, LineShape& shape,
                   const Columns* tabs) {
    if (n == 0 || n > kMaskColumns) return false;
    LineMasks m;
    if (!line_masks(buf, n, chars.classes, m)) return false;
    const auto& code = chars.code;
    const auto& cls = chars.classes.of;

    const uint32_t visible = m.visibleCount;
    if (visible == 0) {
        shape.leadingTab = tabs != nullptr;
        return true;
    }
    const std::size_t indent = m.visible.next(0);
    for (std::size_t k = 0; tabs != nullptr && k <= kMaskWords; ++k) {
        // Tab columns before the text, and after it has begun.
        const uint64_t before = k * 64 + 64 <= indent ? ~uint64_t{0} : k * 64 > indent ? 0 : (uint64_t{1} << (indent % 64)) - 1;
        shape.leadingTab |= (tabs->w[k] & before) != 0;
        shape.innerTab |= (tabs->w[k] & ~before) != 0;
    }
    const std::size_t end = static_cast<std::size_t>(m.visible.prev(n)) + 1;
    const uint32_t words = m.wordCount;
    // The first word, up to the first space after it.
    const std::size_t firstEnd = m.visible.next_clear(indent);
    const std::size_t tokenLen = std::min(firstEnd - indent, kTokenMax);
    const bool tokenTooLong = firstEnd - indent > kTokenMax;
    // Whether a sentence's sign (. , ; or an opening bracket) stands in the
    // first word: a marker or a file name has a dot or a bracket, most
    // first words have neither.
    const std::size_t wordLen = firstEnd - indent, at = indent % 64;
    const bool dotted = at + wordLen >= 64 || ((m.keyBreak.w[indent / 64] >> at) & ((uint64_t{1} << wordLen) - 1)) != 0;
    // The first word's characters, for the few lines whose first word may
    // be a marker, a file name or a preprocessor's word.
    char32_t token[kTokenMax];
    const char32_t wordEnd = code[buf[indent + tokenLen - 1]];
    const bool readToken = !tokenTooLong && (tokenLen == 1 || dotted || buf[indent] == '[' || buf[indent] == '#' ||
                                             wordEnd == U')' || wordEnd == U']');
    if (readToken) {
        for (std::size_t k = 0; k < tokenLen; ++k) token[k] = code[buf[indent + k]];
    }

    shape.blank = false;
    shape.indent = static_cast<uint16_t>(indent);
    shape.end = static_cast<uint16_t>(end);
    shape.first = code[buf[indent]];
    shape.last = code[buf[end - 1]];
    const long before = m.visible.prev(end - 1);
    shape.beforeLast = before >= 0 ? code[buf[before]] : 0;
    shape.lastAttached = before >= 0 && static_cast<std::size_t>(before) == end - 2;
    shape.firstWord = static_cast<uint16_t>(firstEnd - indent);
    shape.visible = static_cast<uint16_t>(visible);
    shape.words = static_cast<uint16_t>(words);
    if (words >= 2) {
        shape.marker = readToken ? marker_of(token, tokenLen) : Marker::None;
        if (shape.marker != Marker::None) shape.markerEnd = static_cast<uint16_t>(m.visible.next(firstEnd));
    }

    // The gaps between the words: runs of two spaces or more are columns'
    // edges, and the widest run is what a row of cells shows.
    if (words >= 2) {
        shape.widestGap = 1;
        shape.widestGapStart = static_cast<uint16_t>(firstEnd);
        for (std::size_t k = indent / 64; k * 64 < end; ++k) {
            // Spaces inside the text, then the first two of each run of two or more.
            uint64_t space = ~m.visible.w[k];
            if (k * 64 + 64 > end) space &= end <= k * 64 ? 0 : ~uint64_t{0} >> (64 - (end - k * 64));
            if (k * 64 < indent) space &= indent >= k * 64 + 64 ? 0 : ~uint64_t{0} << (indent - k * 64);
            const uint64_t nextSpace = (space >> 1) | (k < kMaskWords ? (~m.visible.w[k + 1] & 1) << 63 : 0);
            const uint64_t prevSpace = (space << 1) | (k > 0 && k * 64 - 1 >= indent ? (~m.visible.w[k - 1] >> 63) : 0);
            // (A tab makes a gap however narrow.)
            uint64_t runs = space & (nextSpace | (tabs != nullptr ? tabs->w[k] : 0)) & ~prevSpace;
            while (runs != 0) {
                const std::size_t g = k * 64 + static_cast<std::size_t>(std::countr_zero(runs));
                runs &= runs - 1;
                const std::size_t resume = m.visible.next(g);
                const std::size_t width = resume - g;
                if (width > shape.widestGap) {
                    shape.widestGap = static_cast<uint8_t>(width);
                    shape.widestGapStart = static_cast<uint16_t>(g);
                }
                if (shape.gapCount < LineShape::kMaxGaps) {
                    shape.gapStarts[shape.gapCount] = static_cast<uint16_t>(g);
                    shape.gapEnds[shape.gapCount++] = static_cast<uint16_t>(resume);
                }
            }
        }
    }

    // The signs of code and tables, one at a time: they are few.
    bool isCode = false, identParen = false, pointer = false;
    const auto tab_at = [&](std::size_t p) { return tabs != nullptr && tabs->test(p); };
    for (std::size_t k = indent / 64; k * 64 < end; ++k) {
        for (uint64_t signs = m.codeSign.w[k]; signs != 0; signs &= signs - 1) {
            const std::size_t p = k * 64 + static_cast<std::size_t>(std::countr_zero(signs));
            const char32_t c = code[buf[p]];
            const bool spaceBefore = p > 0 && buf[p - 1] == ' ';
            // The visible character before this one.
            const auto prev_byte = [&] { return spaceBefore ? buf[m.visible.prev(p)] : buf[p - 1]; };
            const char32_t prev = p > indent && c != U'{' && c != U'}' ? code[prev_byte()] : 0;
            switch (c) {
            case U';':
                // An assembler's comment: after a wide gap or a tab, or first.
                if (p == indent || (spaceBefore && ((p >= 2 && buf[p - 2] == ' ') || tab_at(p - 1)))) isCode = true;
                break;
            case U'*':
                // A pointer in a declaration: "char* name", "void** p)".
                if (p > indent && (cls[prev_byte()] & kLetter) && p + 1 < n &&
                    ((buf[p + 1] == ' ' && !tab_at(p + 1)) || buf[p + 1] == ')' || buf[p + 1] == '*' ||
                     buf[p + 1] == ',')) {
                    pointer = true;
                }
                if (prev == U'/') isCode = true;
                break;
            case U'(':
                if (p > indent && !spaceBefore && ((cls[buf[p - 1]] & (kLetter | kDigit)) || prev == U'_')) {
                    identParen = true;
                }
                break;
            case U'/': isCode |= prev == U'*'; break;
            case U'=': isCode |= prev == U':' || prev == U'='; break;
            case U'>': isCode |= prev == U'-'; break;
            case U'&': isCode |= prev == U'&'; break;
            case U'{': case U'}': isCode = true; break;
            default: break;
            }
            if ((c == U'|' || c == U'\u2502' || c == U'\u2551') && p > indent) {
                isCode |= c == U'|' && prev == U'|';
                if (shape.barCount < LineShape::kMaxBars) shape.bars[shape.barCount++] = static_cast<uint16_t>(p);
            }
        }
    }
    // The key: the words before the first ':' or '=', unless a sentence's
    // sign stands before it.
    const uint32_t ruleSigns = m.ruleCount, box = m.boxCount;
    bool keySearch = true;
    int keyWordsBefore = 0;
    std::size_t keyCol = 0;
    const std::size_t keyAt = m.keySign.next(0);
    if (keyAt < n) {
        keySearch = false;
        keyCol = keyAt;
        const std::size_t k = keyAt / 64;
        const uint64_t below = ~uint64_t{0} >> (63 - keyAt % 64) >> 1;  // the columns of word k before keyAt
        bool notKey = (m.keyBreak.w[k] & below) != 0;
        for (std::size_t j = 0; j < k; ++j) notKey |= m.keyBreak.w[j] != 0;
        if (notKey) {
            keyWordsBefore = 9;
        } else {
            // The words begun up to the sign, the first not counted.
            uint32_t begun = 0;
            for (std::size_t j = 0; j <= k; ++j) {
                const uint64_t carry = j > 0 ? m.visible.w[j - 1] >> 63 : 0;
                uint64_t x = m.visible.w[j] & ~((m.visible.w[j] << 1) | carry);
                if (j == k) x &= ~uint64_t{0} >> (63 - keyAt % 64);
                begun += static_cast<uint32_t>(std::popcount(x));
            }
            keyWordsBefore = std::max(1, std::min(4, static_cast<int>(begun) - 1));
        }
    }

    const uint32_t letters = m.letterCount;
    const uint32_t alnum = letters + m.digitCount;
    shape.letters = static_cast<uint16_t>(letters);
    shape.upper = static_cast<uint16_t>(m.upperCount);
    shape.boxChars = static_cast<uint8_t>(std::min<uint32_t>(box, 255));

    // Runs of one sign, counted only where a rule line may stand.
    const auto run_before = [&](std::size_t at, uint32_t enough) {
        uint32_t run = 1;
        long q = static_cast<long>(at);
        while (run < enough) {
            const long r = m.visible.prev(static_cast<std::size_t>(q));
            if (r < 0 || code[buf[r]] != code[buf[at]]) break;
            ++run;
            q = r;
        }
        return run;
    };
    bool ruleLine = false;
    if (visible >= 3) {
        if (visible >= 5 && ruleSigns == visible) {
            ruleLine = true;
        } else if (alnum * 3 < visible && ruleSigns * 2 >= visible) {
            uint32_t run = 0;
            char32_t prevc = 0;
            for (std::size_t p = m.visible.next(0); p < end; p = m.visible.next(p + 1)) {
                const char32_t c = code[buf[p]];
                run = c == prevc ? run + 1 : 1;
                prevc = c;
                if (run >= 3 && !(cls[buf[p]] & (kLetter | kDigit))) {
                    ruleLine = true;
                    break;
                }
            }
        }
    }
    shape.ruleLine = ruleLine;
    shape.endsInRule = !ruleLine && (cls[buf[end - 1]] & kRuleSign) && shape.last != U'.' && run_before(end - 1, 3) >= 3;
    shape.framed = visible >= 3 && shape.first == shape.last && is_frame_sign(shape.first) && words >= 2;
    if (readToken && token[0] == U'#' && tokenLen >= 3) {
        bool word = true;
        for (std::size_t k = 1; k < tokenLen; ++k) word &= is_letter(token[k]);
        isCode |= word;
    }
    if (shape.last == U'{' || shape.last == U'}') isCode = true;
    if (pointer && words <= 4) isCode = true;
    if (shape.last == U';' && (words <= 4 || identParen || shape.beforeLast == U')')) isCode = true;
    shape.openCall = identParen && (shape.last == U',' || shape.last == U'(');
    // A file name has a dot in its first word (a sentence's sign: most first words have none).
    shape.fileName = dotted && readToken && is_file_name(token, tokenLen);
    shape.codeLike = isCode;
    shape.keyValue = keyWordsBefore >= 1 && keyWordsBefore <= 3 && !keySearch && keyCol < shape.indent + 24u &&
                     keyCol + 1 < shape.end && shape.first != U':' && shape.first != U'=';
    char32_t endSign = shape.last;
    if (is_closer(endSign) && visible > 1) endSign = shape.beforeLast;
    shape.sentenceEnd = endSign == U'.' || endSign == U'!' || endSign == U'?' || endSign == U':';
    return true;
}

// The line with each tab spread over the columns up to the next tab stop,
// as spaces, and those columns marked; false where that passes the masks'
// columns.
bool spread_tabs(const uint8_t* s, std::size_t n, uint8_t* out, std::size_t& columns, Columns& tabs) {
    std::size_t col = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] != '\t') {
            if (col >= kMaskColumns) return false;
            out[col++] = s[i];
            continue;
        }
        const std::size_t stop = (col / 8 + 1) * 8;
        if (stop > kMaskColumns) return false;
        for (; col < stop; ++col) {
            out[col] = ' ';
            tabs.w[col / 64] |= uint64_t{1} << (col % 64);
        }
    }
    columns = col;
    return true;
}

bool measure_bytes(const uint8_t* s, std::size_t n, const ByteCharacters& chars, LineShape& shape) {
    if (measure_quick(s, n, chars, shape, nullptr)) return true;
    if (n == 0 || std::memchr(s, '\t', n) == nullptr) return false;
    uint8_t spread[kMaskColumns];
    Columns tabs{};
    std::size_t columns = 0;
    return spread_tabs(s, n, spread, columns, tabs) && measure_quick(spread, columns, chars, shape, &tabs);
}

}  // namespace

bool measure_line_bytes(std::span<const uint8_t> bytes, const ByteCharacters& chars, LineShape& shape) {
    return measure_bytes(bytes.data(), bytes.size(), chars, shape);
}

LineShape measure_line(std::string_view s) {
    LineShape shape;  // the quick path fills it in, from the blank shape
    if (!measure_bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size(), ascii_characters(), shape)) {
        shape = measure_line_per_character(s);
    }
    return shape;
}

}  // namespace ptx::host::reflow
