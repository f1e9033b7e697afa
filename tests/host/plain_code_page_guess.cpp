#include "plain_code_page_guess.h"

#include <algorithm>
#include <cstddef>

#include "encoding/code_page_lookup.h"
#include "encoding/text_encoding.h"

namespace ptx::host::test {

namespace {

enum class Script : uint8_t { None, Latin, Greek, Cyrillic, Hebrew };
enum class Kind : uint8_t { Blank, Digit, Punct, Letter, Box, Symbol, Undefined };

struct CharClass {
    Kind kind = Kind::Symbol;
    Script script = Script::None;
    bool upper = false;
};

CharClass classify(char32_t cp) {
    CharClass c;
    if (cp == U'\uFFFD') return {Kind::Undefined};
    if (cp < 0x80) {
        if (cp == ' ' || cp == '\t' || cp == '\r' || cp == '\n' || cp == 0 || cp == '\f') return {Kind::Blank};
        if (cp >= '0' && cp <= '9') return {Kind::Digit};
        if ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z') return {Kind::Letter, Script::Latin, cp < 'a'};
        return {Kind::Punct};
    }
    if (cp == 0xA0) return {Kind::Blank};
    if (cp >= 0x2500 && cp <= 0x259F) return {Kind::Box};
    if ((cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7)) {
        // Latin-1 and Latin Extended: upper and lower case mostly alternate
        // from U+0100, and stand apart below it.
        const bool upper = cp < 0x100 ? cp < 0xDF : (cp % 2 == 0);
        return {Kind::Letter, Script::Latin, upper};
    }
    if (cp >= 0x386 && cp <= 0x3CE) return {Kind::Letter, Script::Greek, cp <= 0x3AB};
    if (cp >= 0x400 && cp <= 0x45F) return {Kind::Letter, Script::Cyrillic, cp < 0x430};
    if (cp >= 0x5D0 && cp <= 0x5EA) return {Kind::Letter, Script::Hebrew, false};
    c.kind = Kind::Symbol;
    return c;
}

// Punctuation that stands inside or beside words in any language.
bool word_punctuation(char32_t cp) {
    return cp == 0x2019 || cp == 0x2018 || cp == 0x201C || cp == 0x201D || cp == 0x2013 || cp == 0x2014 ||
           cp == 0x2026 || cp == 0xAB || cp == 0xBB || cp == 0x201E || cp == 0xB0 || cp == 0xA7 || cp == 0x2116;
}

// How well the page reads the bytes above 127. Letters are judged by the
// word they stand in (a run of letters): one script, no lower case letter
// before an upper case one, no letter three times over (that is drawing),
// and a Latin word holds ASCII letters too (accents stand in words, not
// alone). Box drawing, blocks and symbols are judged by their neighbours.
double reading_score(const UnicodeTable& page, std::span<const uint8_t> s) {
    double score = 0;
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const CharClass c = classify(page[s[i]]);
        if (c.kind == Kind::Letter) {
            std::size_t end = i, high = 0, highRun = 0, longestRun = 0;
            bool ascii = false, mixed = false, badCase = false, drawn = false, allUpper = true;
            CharClass prev{};
            for (; end < n; ++end) {
                const CharClass w = classify(page[s[end]]);
                if (w.kind != Kind::Letter) break;
                if (s[end] >= 0x80) {
                    ++high;
                    longestRun = std::max(longestRun, ++highRun);
                    if (end >= i + 2 && s[end] == s[end - 1] && s[end] == s[end - 2]) drawn = true;
                    if (end > i && w.upper && s[end] == s[end - 1]) drawn = true;
                } else {
                    ascii = true;
                    highRun = 0;
                }
                if (w.script != c.script) mixed = true;
                allUpper = allUpper && w.upper;
                if (end > i && w.upper && !prev.upper && prev.script == w.script) badCase = true;
                prev = w;
            }
            // In a Latin word the accented letters stand among ASCII ones,
            // rarely three together.
            if (c.script == Script::Latin && (!ascii || longestRun >= 3)) drawn = true;
            if (high > 0 && end - i == 1 && !drawn) {
                // A word of one letter tells little.
            } else if (high > 0) {
                const bool good = !mixed && !badCase && !drawn;
                // Words in capitals head a text; a text in capitals alone
                // is more likely a script without case read as one with.
                const double each = allUpper && c.script != Script::Hebrew ? 1.0 : 1.5;
                score += good ? each * static_cast<double>(high) : -2.0 * static_cast<double>(high);
            }
            i = end;
            continue;
        }
        if (s[i] >= 0x80) {
            const char32_t cp = page[s[i]];
            const CharClass before = i > 0 ? classify(page[s[i - 1]]) : CharClass{Kind::Blank};
            const CharClass after = i + 1 < n ? classify(page[s[i + 1]]) : CharClass{Kind::Blank};
            const bool byLetter = before.kind == Kind::Letter || after.kind == Kind::Letter;
            switch (c.kind) {
            case Kind::Undefined: score -= 3; break;
            case Kind::Box: score += byLetter ? -0.5 : 1; break;
            case Kind::Symbol: score += word_punctuation(cp) ? 1 : byLetter ? -1 : 0; break;
            default: break;
            }
        }
        ++i;
    }
    return score;
}

bool utf16_text(std::span<const uint8_t> s) {
    if (s.size() >= 2 && ((s[0] == 0xFF && s[1] == 0xFE) || (s[0] == 0xFE && s[1] == 0xFF))) return true;
    // ASCII in UTF-16: every other byte zero.
    std::size_t zeroOdd = 0, zeroEven = 0;
    const std::size_t n = std::min<std::size_t>(s.size(), 512) & ~std::size_t{1};
    for (std::size_t i = 0; i < n; i += 2) {
        zeroEven += s[i] == 0;
        zeroOdd += s[i + 1] == 0;
    }
    return n >= 16 && (zeroOdd * 10 >= n / 2 * 9 || zeroEven * 10 >= n / 2 * 9) && zeroOdd != zeroEven;
}

// Valid UTF-8 holding at least one sequence of two bytes or more; a
// sequence the sample's end cuts off counts as valid.
bool utf8_text(std::span<const uint8_t> s, bool complete) {
    std::size_t sequences = 0;
    for (std::size_t i = 0; i < s.size();) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (len == 0) return false;
        for (int k = 1; k < len; ++k) {
            if (i + k >= s.size()) return !complete && sequences > 0;
            const uint8_t c = s[i + k];
            if ((c & 0xC0) != 0x80) return false;
            if (k == 1 && ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0) || (b == 0xF0 && c < 0x90) ||
                           (b == 0xF4 && c >= 0x90))) {
                return false;
            }
        }
        ++sequences;
        i += static_cast<std::size_t>(len);
    }
    return sequences > 0;
}

}  // namespace

CodePageGuess plain_code_page_guess(std::span<const uint8_t> sample, bool complete) {
    CodePageGuess g;
    if (utf16_text(sample)) {
        g.utf16 = true;
        return g;
    }
    if (sample.size() >= 3 && sample[0] == 0xEF && sample[1] == 0xBB && sample[2] == 0xBF) {
        g.codePage = kUtf8CodePage;
        g.byteOrderMark = true;
        return g;
    }
    std::size_t high = 0;
    for (uint8_t b : sample) high += b >= 0x80;
    if (high == 0) return g;
    if (utf8_text(sample, complete)) {
        g.codePage = kUtf8CodePage;
        return g;
    }
    const UnicodeTable& dos = *code_page_unicode(437);
    const double base = reading_score(dos, sample);
    double best = base;
    uint16_t bestPage = 437;
    std::size_t bestEvidence = 0;
    // Pages that read a text alike tie; the one met first wins, the more
    // common ones first.
    for (uint16_t page : {850, 852, 866, 1252, 737, 869, 857, 862, 855, 775, 860, 861, 863, 865}) {
        const UnicodeTable* t = code_page_unicode(static_cast<uint16_t>(page));
        if (t == nullptr) continue;
        const double s = reading_score(*t, sample);
        if (s <= best) continue;
        best = s;
        bestPage = static_cast<uint16_t>(page);
        // The evidence: the bytes this page reads otherwise than 437 does.
        bestEvidence = 0;
        for (uint8_t b : sample) bestEvidence += b >= 0x80 && (*t)[b] != dos[b];
    }
    // A clear margin, in proportion to the evidence.
    const double margin = std::max(12.0, 0.5 * static_cast<double>(bestEvidence));
    if (bestPage != 437 && best - base >= margin && best > 0) {
        g.codePage = bestPage;
    } else if (bestPage != 437 && best - base >= margin / 2) {
        g.close = bestPage;
    }
    return g;
}

}  // namespace ptx::host::test
