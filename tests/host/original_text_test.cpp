// The pairing of the filter's text with the file's own bytes, on every
// pairing kernel of the build in turn: the kernels against the byte-at-a-time
// one directly, and the whole pairing, read from a file in pieces, against
// the rules as they read.
#include "import/original_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "encoding/code_page_lookup.h"
#include "import/pairing_kernels.h"

namespace ptx::host {
namespace {

// Runs a test as a processor whose widest pairing kernel is the one given;
// a kernel this processor lacks is skipped.
class EveryPairingKernel : public testing::TestWithParam<const PairingKernel*> {
protected:
    void SetUp() override {
        if (!GetParam()->supported()) GTEST_SKIP() << GetParam()->name << " is not supported here";
        was_ = &use_pairing_kernel(*GetParam());
    }
    void TearDown() override {
        if (was_ != nullptr) use_pairing_kernel(*was_);
    }

private:
    const PairingKernel* was_ = nullptr;
};

std::vector<const PairingKernel*> every_kernel() {
    std::vector<const PairingKernel*> all;
    for (const auto& k : pairing_kernels()) all.push_back(&k);
    return all;
}

std::string kernel_name(const testing::TestParamInfo<const PairingKernel*>& info) {
    return info.param->name;
}

const PairingKernel& portable() { return pairing_kernels().back(); }

// Bytes as the pairing meets them, most of them where a kernel must stop or
// step: runs of letters, of spaces, line ends of every kind, tabs, zeros,
// bytes above 127.
std::string rough_bytes(std::mt19937& rng, std::size_t n) {
    std::string s;
    while (s.size() < n) {
        switch (rng() % 10) {
            case 0:
                s += "\r\n";
                break;
            case 1:
                s.push_back(rng() % 2 == 0 ? '\r' : '\n');
                break;
            case 2:
                s.append(1 + rng() % 20, ' ');
                break;
            case 3:
                s.push_back(static_cast<char>(rng() % 2 == 0 ? 0 : '\t'));
                break;
            case 4:
            case 5:
                s.push_back(static_cast<char>(0x80 + rng() % 128));
                break;
            case 6:
                s.push_back(static_cast<char>(rng() % 32));
                break;
            default:
                s.append(1 + rng() % 12, static_cast<char>('!' + rng() % 94));
        }
    }
    s.resize(n);
    return s;
}

// Text in lines, as most files are: words, some with bytes above 127, runs
// of spaces, blank lines, and line ends CR LF, a lone LF or a lone CR.
std::string lined_bytes(std::mt19937& rng, std::size_t n) {
    std::string s;
    while (s.size() < n) {
        const std::size_t line = rng() % 8 == 0 ? 0 : rng() % 120;
        for (std::size_t k = 0; k < line; ++k) {
            const uint32_t r = rng() % 16;
            s.push_back(r == 0   ? ' '
                        : r == 1 ? static_cast<char>(0x80 + rng() % 128)
                                 : static_cast<char>('a' + rng() % 26));
        }
        switch (rng() % 8) {
            case 0:
                s.push_back('\n');
                break;
            case 1:
                s.push_back('\r');
                break;
            default:
                s += "\r\n";
        }
    }
    s.resize(n);
    return s;
}

using HostPairingKernel = EveryPairingKernel;

// Each kernel closes up every stretch of bytes as the byte-at-a-time one
// does, whatever its length and wherever it starts.
TEST_P(HostPairingKernel, ClosesUpAsThePortableOne) {
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = rough_bytes(rng, rng() % 400);
        const std::size_t from = bytes.empty() ? 0 : rng() % (bytes.size() + 1);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + from;
        const std::size_t n = bytes.size() - from;
        std::vector<uint8_t> want(n + 64), got(n + 64);
        const std::size_t w = portable().closeUp(p, n, want.data());
        ASSERT_EQ(GetParam()->closeUp(p, n, got.data()), w) << round;
        ASSERT_EQ(std::vector(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(w)),
                  std::vector(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(w)))
            << round;
        // Where the bytes lie, as a piece read is closed up.
        std::vector<uint8_t> inPlace(p, p + n);
        inPlace.resize(n + 64);
        ASSERT_EQ(GetParam()->closeUp(inPlace.data(), n, inPlace.data()), w) << round;
        ASSERT_EQ(std::vector(inPlace.begin(), inPlace.begin() + static_cast<std::ptrdiff_t>(w)),
                  std::vector(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(w)))
            << round;
    }
}

// Each kernel pairs a text with the closed-up file as the byte-at-a-time one
// does: as far, with the same bytes behind it, also where the text has a
// byte changed, the file ends early, or either starts anywhere.
TEST_P(HostPairingKernel, PairsAsThePortableOne) {
    std::mt19937 rng(7);
    // Besides two code pages, a table of any bytes at all: one that changes
    // bytes below 128 too, or sends some to a blank or a zero.
    ByteTable scrambled;
    for (auto& b : scrambled) b = static_cast<uint8_t>(rng() % 256);
    for (const uint16_t page : {437, 866, 0}) {
        const ByteTable& view = page != 0 ? *oem_to_ansi_table(page) : scrambled;
        for (int round = 0; round < 3000; ++round) {
            const std::string file = rough_bytes(rng, rng() % 600);
            std::vector<uint8_t> f(file.size() + 64);
            const std::size_t m = portable().closeUp(reinterpret_cast<const uint8_t*>(file.data()),
                                                     file.size(), f.data());
            std::string text;
            for (unsigned char b : file) {
                if (b == '\n' || (b == ' ' && rng() % 3 == 0)) continue;
                text.push_back(static_cast<char>(b == '\r' && rng() % 2 == 0 ? ' ' : view[b]));
                if (b == ' ' && rng() % 8 == 0) text.push_back('\t');
            }
            if (rng() % 3 == 0 && !text.empty())
                text[rng() % text.size()] = static_cast<char>(rng() % 256);
            const std::size_t from =
                text.empty() || rng() % 4 != 0 ? 0 : rng() % (text.size() / 4 + 1);
            const std::size_t have = rng() % 4 == 0 ? rng() % (m + 1) : m;
            // Only the bytes the kernel is given, so that a sanitizer sees a
            // kernel that reads past them.
            const std::vector<uint8_t> given(f.begin(),
                                             f.begin() + static_cast<std::ptrdiff_t>(have)),
                textGiven(text.begin() + static_cast<std::ptrdiff_t>(from), text.end());
            const uint8_t* t = textGiven.data();
            const std::size_t n = textGiven.size();
            std::vector<uint8_t> want(n), got(n);
            // The text from a later place meets the file's bytes from its
            // start: what a kernel pairs there it pairs as the portable does.
            const PairingProgress w = portable().pair(t, n, given.data(), have, view, want.data());
            const PairingProgress g = GetParam()->pair(t, n, given.data(), have, view, got.data());
            ASSERT_EQ(g.text, w.text) << "page " << page << " round " << round;
            ASSERT_EQ(g.file, w.file) << "page " << page << " round " << round;
            ASSERT_EQ(std::vector(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(w.text)),
                      std::vector(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(w.text)))
                << "page " << page << " round " << round;
        }
    }
}

// Each kernel closes up the line feeds alone as the byte-at-a-time one
// does, in place too.
TEST_P(HostPairingKernel, ClosesUpLineFeedsAsThePortableOne) {
    if (GetParam()->closeUpLineFeeds == nullptr) GTEST_SKIP() << "pairs closed-up bytes only";
    std::mt19937 rng(13);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = rough_bytes(rng, rng() % 400);
        const std::size_t from = bytes.empty() ? 0 : rng() % (bytes.size() + 1);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + from;
        const std::size_t n = bytes.size() - from;
        std::string want;
        for (std::size_t r = 0; r < n; ++r) {
            if (p[r] != '\n') want.push_back(static_cast<char>(p[r]));
        }
        std::vector<uint8_t> got(n + 64), inPlace(p, p + n);
        inPlace.resize(n + 64);
        const std::size_t w = GetParam()->closeUpLineFeeds(p, n, got.data());
        ASSERT_EQ(std::string(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(w)), want)
            << round;
        const std::size_t v = GetParam()->closeUpLineFeeds(inPlace.data(), n, inPlace.data());
        ASSERT_EQ(std::string(inPlace.begin(), inPlace.begin() + static_cast<std::ptrdiff_t>(v)),
                  want)
            << round;
    }
}

// The file's position past blanks, as far as m.
std::size_t past_blanks(const std::vector<uint8_t>& f, std::size_t at, std::size_t m) {
    while (at < m && pairs_with_nothing(f[at])) ++at;
    return at;
}

// Each kernel pairs a text along the file's bytes, blanks and all (or with
// only their line feeds left out), as the closed-up pairing does, by both
// its along pairings: as far in the text, with the same bytes behind it,
// and as far in the file but for blanks; in front of a byte that does not
// pair, naming it. The text keeps most of the file's blanks where they are
// and changes some, as the filter's options do, so that a wide kernel
// takes both its steps; it drops each line feed, or reads a lone one as a
// carriage return, as the view of such a file does; some texts have a byte
// changed, some files end early.
TEST_P(HostPairingKernel, PairsAlongTheFileAsTheClosedUpPairing) {
    if (GetParam()->pairAlong == nullptr) GTEST_SKIP() << "pairs closed-up bytes only";
    std::mt19937 rng(17);
    ByteTable scrambled;
    for (auto& b : scrambled) b = static_cast<uint8_t>(rng() % 256);
    ByteTable blanking = *oem_to_ansi_table(437);
    blanking[0xFF] = ' ';
    blanking[0x81] = 0;
    for (const uint16_t page : {437, 866, 1, 0}) {
        const ByteTable& view = page == 0   ? scrambled
                                : page == 1 ? blanking
                                            : *oem_to_ansi_table(page);
        for (int round = 0; round < 3000; ++round) {
            const std::string raw =
                rng() % 2 == 0 ? rough_bytes(rng, rng() % 700) : lined_bytes(rng, rng() % 1500);
            std::string file;
            const bool lineFeedsOut = rng() % 2 == 0, returns = rng() % 2 == 0;
            for (unsigned char b : raw) {
                if (!(lineFeedsOut && b == '\n')) file.push_back(static_cast<char>(b));
            }
            const uint32_t changes = rng() % 3;  // none, a few, many
            std::string text;
            for (std::size_t k = 0; k < raw.size(); ++k) {
                const auto b = static_cast<uint8_t>(raw[k]);
                const bool change = changes != 0 && rng() % (changes == 1 ? 40 : 4) == 0;
                if (b == '\n') {
                    if (returns && (k == 0 || raw[k - 1] != '\r')) text.push_back('\r');
                    continue;
                }
                if (pairs_with_nothing(b) && change) {
                    switch (rng() % 4) {
                        case 0:
                            break;  // dropped
                        case 1:
                            text.push_back(' ');
                            break;
                        case 2:
                            text += "\t\t";
                            break;
                        default:
                            text.push_back('\r');
                    }
                    continue;
                }
                if (!pairs_with_nothing(b) && change && rng() % 8 == 0) text.push_back(' ');
                text.push_back(
                    static_cast<char>(pairs_with_nothing(b) || rng() % 5 == 0 ? b : view[b]));
            }
            if (rng() % 3 == 0 && !text.empty())
                text[rng() % text.size()] = static_cast<char>(rng() % 256);
            const std::size_t have = rng() % 4 == 0 ? rng() % (file.size() + 1) : file.size();
            // Only the bytes the kernel is given, so that a sanitizer sees a
            // kernel that reads past them.
            const std::vector<uint8_t> given(file.begin(),
                                             file.begin() + static_cast<std::ptrdiff_t>(have)),
                textGiven(text.begin(), text.end());
            std::vector<uint8_t> closed(have + 64);
            const std::size_t m = portable().closeUp(given.data(), have, closed.data());
            const std::size_t n = textGiven.size();
            std::vector<uint8_t> want(n);
            const PairingProgress w =
                portable().pair(textGiven.data(), n, closed.data(), m, view, want.data());
            for (const PairAlong along : {GetParam()->pairAlong, GetParam()->pairAlongReturns}) {
                std::vector<uint8_t> got(n);
                const PairingProgress g =
                    along(textGiven.data(), n, given.data(), have, view, got.data());
                const std::string where = "page " + std::to_string(page) + " round " +
                                          std::to_string(round) +
                                          (along == GetParam()->pairAlong ? "" : " returns");
                ASSERT_EQ(g.text, w.text) << where;
                ASSERT_EQ(
                    std::vector(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(w.text)),
                    std::vector(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(w.text)))
                    << where;
                // The file's bytes up to the kernel's place hold as many that
                // are not blanks as the closed-up pairing took.
                ASSERT_LE(g.file, have) << where;
                std::size_t taken = 0;
                for (std::size_t k = 0; k < g.file; ++k)
                    taken += pairs_with_nothing(given[k]) ? 0 : 1;
                ASSERT_EQ(taken, w.file) << where;
                if (w.text < n && g.file < have) {
                    // In front of a byte that does not pair: it is that byte.
                    ASSERT_EQ(past_blanks(given, g.file, have), g.file) << where;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, HostPairingKernel, testing::ValuesIn(every_kernel()),
                         kernel_name);

using HostOriginalText = EveryPairingKernel;

class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        path_ = std::filesystem::temp_directory_path() /
                ("ptx-original-" + std::to_string(::getpid()) + ".txt");
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The filter's text for a file as the conversion makes it: LF gone, some
// blanks changed or dropped, every other byte converted.
std::string filtered(const std::string& file, const ByteTable& view, std::mt19937& rng) {
    std::string t;
    for (unsigned char b : file) {
        if (b == '\n') continue;
        if (b == ' ' && rng() % 4 == 0) continue;
        if (b == '\r' && rng() % 3 == 0) {
            t.push_back(' ');
            continue;
        }
        t.push_back(static_cast<char>(view[b]));
    }
    return t;
}

// How many bytes of the file to read at a time: as an import does, or fewer,
// so that a file spans many pieces, some shorter than a kernel's step.
std::size_t any_piece(std::mt19937& rng) {
    switch (rng() % 4) {
        case 0:
            return OriginalText::kPiece;
        case 1:
            return 16 + rng() % 200;
        default:
            return 216 + rng() % 70000;
    }
}

TEST_P(HostOriginalText, PairsEveryByteOfTheTextWithTheFilesOwn) {
    const ByteTable& view = *oem_to_ansi_table(437);
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        std::string file;
        const std::size_t n = 1 + rng() % 150000;
        for (std::size_t i = 0; i < n; ++i) {
            const uint32_t r = rng() % 20;
            file.push_back(r == 0   ? '\r'
                           : r == 1 ? '\n'
                           : r < 5  ? ' '
                           : r < 8  ? static_cast<char>(0x80 + rng() % 128)
                                    : static_cast<char>('a' + rng() % 26));
        }
        const TempFile f(file);
        const std::string text = filtered(file, view, rng);
        OriginalText original(f.path(), view, any_piece(rng));
        // In pieces of any size, as the tokens come.
        std::string behind;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t k = std::min<std::size_t>(text.size() - at, 1 + rng() % 40000);
            std::vector<uint8_t> out(k);
            ASSERT_EQ(
                original.pair({reinterpret_cast<const uint8_t*>(text.data()) + at, k}, out.data()),
                k);
            behind.append(out.begin(), out.end());
            at += k;
        }
        // Blanks as the text has them, every other byte the file's.
        std::string others;
        for (unsigned char b : file) {
            if (b != '\n' && b != '\r' && b != ' ') others.push_back(static_cast<char>(b));
        }
        std::string want;
        std::size_t next = 0;
        for (unsigned char b : text)
            want.push_back(b == ' ' || b == '\r' ? static_cast<char>(b) : others[next++]);
        ASSERT_EQ(behind, want) << "round " << round;
    }
}

TEST_P(HostOriginalText, StopsPairingWhereTheFileDisagrees) {
    const ByteTable& view = *oem_to_ansi_table(437);
    const std::string file = std::string(200, 'a') + "\x82" + std::string(200, 'b') + "\r\n";
    const TempFile f(file);
    std::string text = std::string(200, 'a') + "\xe9" + std::string(200, 'b') + "\r";
    text[300] = 'x';  // the file changed after the filter read it
    OriginalText original(f.path(), view);
    std::vector<uint8_t> out(text.size());
    EXPECT_EQ(
        original.pair({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, out.data()),
        300u);
    EXPECT_EQ(out[200], 0x82);
    EXPECT_FALSE(original.paired_all());
    EXPECT_EQ(original.pair({reinterpret_cast<const uint8_t*>("b"), 1}, out.data()), 0u);
    // A file that ends before the text does.
    const TempFile shorter("abc");
    OriginalText early(shorter.path(), view);
    EXPECT_EQ(early.pair({reinterpret_cast<const uint8_t*>("abcd"), 4}, out.data()), 3u);
}

// The pairing byte by byte over the whole file in memory, as the rules read:
// a blank or zero of the text pairs with nothing; a byte of the file that is
// a blank or zero, or whose conversion is a blank, may pair with nothing;
// any other byte pairs only with itself or its conversion.
struct PlainPairing {
    const std::string& file;
    const ByteTable& view;
    std::size_t at = 0;
    bool failed = false;

    static bool blank(uint8_t b) {
        return b == 0 || b == '\t' || b == '\n' || b == '\r' || b == ' ';
    }

    std::size_t pair(const std::string& text, std::string& out) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<uint8_t>(text[i]);
            if (failed) return i;
            if (blank(b)) {
                out.push_back(static_cast<char>(b));
                continue;
            }
            for (;; ++at) {
                if (at == file.size()) {
                    failed = true;
                    return i;
                }
                const auto o = static_cast<uint8_t>(file[at]);
                if (o == b || view[o] == b) break;
                if (!blank(o) && !blank(view[o])) {
                    failed = true;
                    return i;
                }
            }
            out.push_back(file[at++]);
        }
        return text.size();
    }
};

// The fast pairing against the plain one over files of words, runs of
// blanks, zeros and bytes above 127, line ends CR LF or a lone LF (read as
// it is or as CR LF), their text cut into tokens of any size,
// some with a byte changed or the file cut short: each token pairs the same
// bytes, and a pairing that fails stops at the same byte.
TEST_P(HostOriginalText, PairsAsTheRulesDoByteForByte) {
    std::mt19937 rng(11);
    // A table may also send a byte to a blank, which the filter then takes
    // for one: the file's byte pairs with nothing or with itself.
    ByteTable blanking = *oem_to_ansi_table(437);
    blanking[0xFF] = ' ';
    blanking[0xB0] = '\t';
    blanking[0x81] = '\r';
    blanking['~'] = ' ';
    for (const uint16_t page : {437, 850, 0}) {
        const ByteTable& view = page != 0 ? *oem_to_ansi_table(page) : blanking;
        for (int round = 0; round < 300; ++round) {
            std::string file;
            const std::size_t n = rng() % 4 == 0 ? rng() % 200 : rng() % 140000;
            // Some files end their lines with a lone LF, some of them read
            // through the view that makes it CR LF.
            const bool lineFeeds = rng() % 2 == 0, viewed = lineFeeds && rng() % 3 != 0;
            while (file.size() < n) {
                const uint32_t r = rng() % 16;
                if (r == 0)
                    file += lineFeeds && rng() % 8 != 0 ? "\n" : "\r\n";
                else if (r == 1)
                    file.append(1 + rng() % 40, ' ');
                else if (r == 2)
                    file.push_back(static_cast<char>(rng() % 3 == 0 ? 0 : '\t'));
                else if (r < 5)
                    file.push_back(static_cast<char>(0x80 + rng() % 128));
                else
                    file.append(1 + rng() % 12, static_cast<char>('!' + rng() % 94));
            }
            // The text: line feeds gone, runs of spaces as one tab or fewer
            // spaces, carriage returns kept or as a space, the rest converted.
            std::string text;
            for (std::size_t i = 0; i < file.size(); ++i) {
                const auto b = static_cast<uint8_t>(file[i]);
                if (b == '\n') {
                    if (viewed && (i == 0 || file[i - 1] != '\r'))
                        text.push_back(rng() % 4 != 0 ? '\r' : ' ');
                    continue;
                }
                if (b == ' ') {
                    std::size_t k = 1;
                    while (i + k < file.size() && file[i + k] == ' ') ++k;
                    const uint32_t how = rng() % 3;
                    text.append(how == 0   ? k
                                : how == 1 ? std::size_t{1}
                                           : k / 2,
                                how == 1 ? '\t' : ' ');
                    i += k - 1;
                } else if (b == '\r') {
                    text.push_back(rng() % 2 == 0 ? '\r' : ' ');
                } else {
                    text.push_back(static_cast<char>(view[b]));
                }
            }
            const uint32_t fault = rng() % 4;
            if (fault == 0 && !text.empty())
                text[rng() % text.size()] = static_cast<char>(rng() % 256);
            if (fault == 1 && !file.empty()) file.resize(rng() % file.size());
            const TempFile f(file);
            OriginalText fast(f.path(), view, any_piece(rng), viewed);
            PlainPairing plain{file, view};
            const bool tiny = rng() % 2 == 0;
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t k =
                    std::min<std::size_t>(text.size() - at, 1 + rng() % (tiny ? 80 : 40000));
                const std::string token = text.substr(at, k);
                std::string want;
                const std::size_t wantPaired = plain.pair(token, want);
                std::vector<uint8_t> out(k);
                const std::size_t paired =
                    fast.pair({reinterpret_cast<const uint8_t*>(token.data()), k}, out.data());
                ASSERT_EQ(paired, wantPaired)
                    << "page " << page << " round " << round << " at " << at;
                ASSERT_EQ(
                    std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(paired)),
                    want)
                    << "page " << page << " round " << round << " at " << at;
                at += k;
            }
            EXPECT_EQ(fast.paired_all(), !plain.failed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, HostOriginalText, testing::ValuesIn(every_kernel()), kernel_name);

}  // namespace
}  // namespace ptx::host
