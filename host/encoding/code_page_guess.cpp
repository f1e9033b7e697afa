#include "encoding/code_page_guess.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "encoding/code_page_lookup.h"
#include "encoding/text_encoding.h"

namespace ptx::host {

namespace {

enum class Script : uint8_t { None, Latin, Greek, Cyrillic, Hebrew };
enum class Kind : uint8_t { Blank, Digit, Punct, Letter, Box, Symbol, Undefined };

struct CharClass {
    Kind kind = Kind::Symbol;
    Script script = Script::None;
    bool upper = false;
    bool wordPunctuation = false;  // a symbol that stands inside or beside words
    bool operator==(const CharClass&) const = default;
};

// Punctuation that stands inside or beside words in any language.
bool word_punctuation(char32_t cp) {
    return cp == 0x2019 || cp == 0x2018 || cp == 0x201C || cp == 0x201D || cp == 0x2013 || cp == 0x2014 ||
           cp == 0x2026 || cp == 0xAB || cp == 0xBB || cp == 0x201E || cp == 0xB0 || cp == 0xA7 || cp == 0x2116;
}

CharClass classify(char32_t cp) {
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
    return {Kind::Symbol, Script::None, false, word_punctuation(cp)};
}

// 437 first, then the other candidates. Pages that read a text alike tie;
// the one met first wins, the more common ones first.
constexpr uint16_t kCandidates[] = {437, 850, 852, 866, 1252, 737, 869, 857, 862, 855, 775, 860, 861, 863, 865};

// A candidate page, with the class of each byte's character worked out once
// for the process rather than once a byte of every file.
struct PageClasses {
    uint16_t codePage = 0;
    const UnicodeTable* unicode = nullptr;
    std::array<CharClass, 256> of{};
    bool lowAsDos = false;  // bytes below 128 have the classes they have in 437
};

const std::vector<PageClasses>& candidate_pages() {
    static const std::vector<PageClasses> pages = [] {
        std::vector<PageClasses> v;
        for (const uint16_t page : kCandidates) {
            const UnicodeTable* t = code_page_unicode(page);
            if (t == nullptr) continue;
            PageClasses p;
            p.codePage = page;
            p.unicode = t;
            for (int b = 0; b < 256; ++b) p.of[b] = classify((*t)[b]);
            v.push_back(p);
        }
        for (auto& p : v) {
            p.lowAsDos = v.front().codePage == 437 && std::equal(p.of.begin(), p.of.begin() + 128, v.front().of.begin());
        }
        return v;
    }();
    return pages;
}

// Scores are kept in half points, every score being a multiple of one half,
// so that sums and margins are exact. No byte adds more than this.
constexpr int64_t kMostPerByte = 3;

// How well the page reads the bytes above 127, in half points. Letters are
// judged by the word they stand in (a run of letters): one script, no lower
// case letter before an upper case one, no letter three times over (that is
// drawing), and a Latin word holds ASCII letters too (accents stand in words,
// not alone). Box drawing, blocks and symbols are judged by their neighbours.
// Only the bytes above 127 (at high) and the words around them are looked
// at; the rest adds nothing. nullopt as soon as the page cannot score more
// than beat.
std::optional<int64_t> reading_score(const PageClasses& page, std::span<const uint8_t> s,
                                     std::span<const uint32_t> high, int64_t beat) {
    const auto& of = page.of;
    const std::size_t n = s.size();
    int64_t score = 0;
    std::size_t k = 0;
    while (k < high.size()) {
        if (score + kMostPerByte * static_cast<int64_t>(high.size() - k) <= beat) return std::nullopt;
        const std::size_t at = high[k];
        const CharClass c0 = of[s[at]];
        if (c0.kind == Kind::Letter) {
            // The word's first letter: no byte above 127 stands before this
            // one in it, or the word would have been scored already.
            std::size_t i = at;
            while (i > 0 && of[s[i - 1]].kind == Kind::Letter) --i;
            const CharClass c = of[s[i]];
            std::size_t end = i, count = 0, highRun = 0, longestRun = 0;
            bool ascii = false, mixed = false, badCase = false, drawn = false, allUpper = true;
            CharClass prev{};
            for (; end < n; ++end) {
                const CharClass w = of[s[end]];
                if (w.kind != Kind::Letter) break;
                if (s[end] >= 0x80) {
                    ++count;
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
            if (end - i == 1 && !drawn) {
                // A word of one letter tells little.
            } else {
                const bool good = !mixed && !badCase && !drawn;
                // Words in capitals head a text; a text in capitals alone
                // is more likely a script without case read as one with.
                const int64_t each = allUpper && c.script != Script::Hebrew ? 2 : 3;
                score += (good ? each : -4) * static_cast<int64_t>(count);
            }
            k += count;
            continue;
        }
        const bool byLetter = (at > 0 && of[s[at - 1]].kind == Kind::Letter) ||
                              (at + 1 < n && of[s[at + 1]].kind == Kind::Letter);
        switch (c0.kind) {
        case Kind::Undefined: score -= 6; break;
        case Kind::Box: score += byLetter ? -1 : 2; break;
        case Kind::Symbol: score += c0.wordPunctuation ? 2 : byLetter ? -2 : 0; break;
        default: break;
        }
        ++k;
    }
    return score;
}

// Where the bytes above 127 are, eight bytes at a time past the plain ASCII.
std::vector<uint32_t> high_bytes(std::span<const uint8_t> s) {
    std::vector<uint32_t> at;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if ((w & 0x8080808080808080ull) == 0) continue;
        for (std::size_t j = i; j < i + 8; ++j) {
            if (s[j] >= 0x80) at.push_back(static_cast<uint32_t>(j));
        }
    }
    for (; i < s.size(); ++i) {
        if (s[i] >= 0x80) at.push_back(static_cast<uint32_t>(i));
    }
    return at;
}

// Whether the page reads the sample's bytes with the very classes an
// earlier page did: then it scores what that page scored, and cannot win.
bool reads_as_one_of(const PageClasses& page, std::span<const PageClasses* const> earlier,
                     std::span<const uint8_t> present) {
    for (const PageClasses* e : earlier) {
        if (!page.lowAsDos || !e->lowAsDos) continue;
        bool same = true;
        for (const uint8_t b : present) same = same && page.of[b] == e->of[b];
        if (same) return true;
    }
    return false;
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
            // Plain ASCII, eight bytes at a time.
            for (++i; i + 8 <= s.size(); i += 8) {
                uint64_t w;
                std::memcpy(&w, s.data() + i, 8);
                if ((w & 0x8080808080808080ull) != 0) break;
            }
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

CodePageGuess guess_code_page(std::span<const uint8_t> sample, bool complete) {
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
    const std::vector<uint32_t> high = high_bytes(sample);
    if (high.empty()) return g;
    if (utf8_text(sample, complete)) {
        g.codePage = kUtf8CodePage;
        return g;
    }
    const std::vector<PageClasses>& pages = candidate_pages();
    const PageClasses& dos = pages.front();
    // The byte values above 127 the sample holds, and how often.
    std::array<uint32_t, 256> count{};
    for (const uint32_t at : high) ++count[sample[at]];
    std::vector<uint8_t> present;
    for (int b = 0x80; b < 256; ++b) {
        if (count[b] != 0) present.push_back(static_cast<uint8_t>(b));
    }
    const int64_t base = *reading_score(dos, sample, high, std::numeric_limits<int64_t>::min());
    int64_t best = base;
    uint16_t bestPage = 437;
    std::size_t bestEvidence = 0;
    std::vector<const PageClasses*> scored = {&dos};
    for (const PageClasses& page : std::span(pages).subspan(1)) {
        if (reads_as_one_of(page, scored, present)) continue;
        scored.push_back(&page);
        const std::optional<int64_t> s = reading_score(page, sample, high, best);
        if (!s || *s <= best) continue;
        best = *s;
        bestPage = page.codePage;
        // The evidence: the bytes this page reads otherwise than 437 does.
        bestEvidence = 0;
        for (const uint8_t b : present) bestEvidence += (*page.unicode)[b] != (*dos.unicode)[b] ? count[b] : 0;
    }
    // A clear margin, in proportion to the evidence: at least 12 points and
    // half a point a byte of evidence (in half points, the evidence itself).
    const int64_t margin = std::max<int64_t>(24, static_cast<int64_t>(bestEvidence));
    if (bestPage != 437 && best - base >= margin && best > 0) {
        g.codePage = bestPage;
    } else if (bestPage != 437 && 2 * (best - base) >= margin) {
        g.close = bestPage;
    }
    return g;
}

}  // namespace ptx::host
