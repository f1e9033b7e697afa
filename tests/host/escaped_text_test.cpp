// The writers' inner loop: the vector scan gives exactly what the byte loop
// gives, for every table of the writers, every byte value, every alignment
// and every run length, and neither writes past the room it was given; the
// bytes it copies or translates without a look are the table's own forms.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "writers/escaped_text.h"
#include "writers/html_writer.h"
#include "writers/rtf_writer.h"
#include "writers/text_writer.h"

namespace ptx::host {
namespace {

struct Escaped {
    EscapeResult result;
    std::string out;
};

// The room is its own allocation, so that the sanitizer sees a byte past it.
Escaped run(EscapeResult (*escape)(const EscapeTable&, const uint8_t*, std::size_t, char*), const EscapeTable& table,
        const uint8_t* text, std::size_t n) {
    std::vector<char> room(escape_room(n));
    const EscapeResult r = escape(table, text, n, room.data());
    EXPECT_LE(r.consumed, n);
    EXPECT_LE(r.written, room.size());
    return {r, std::string(room.data(), r.written)};
}

// Bytes of every value, with long literal runs among them (a scan that only
// ever meets short runs would leave its wide paths untried).
std::vector<uint8_t> random_text(std::mt19937& rng, std::size_t n) {
    std::vector<uint8_t> t(n);
    const bool plainish = rng() % 2 == 0;
    for (auto& b : t) {
        const uint32_t r = rng();
        b = plainish && r % 16 != 0 ? static_cast<uint8_t>('a' + (r >> 8) % 26) : static_cast<uint8_t>(r >> 8);
    }
    return t;
}

// The writers' tables, both views of each.
const std::array<const EscapeViews*, 3>& writer_views() {
    static const EscapeViews rtf = rtf_views({}), text = text_views({}), html = html_views({});
    static const std::array<const EscapeViews*, 3> all{&rtf, &text, &html};
    return all;
}

TEST(HostEscapedText, VectorScanEqualsTheByteLoop) {
    if (!has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    const struct {
        const char* name;
        const EscapeTable& table;
    } tables[] = {{"rtf", writer_views()[0]->payload},       {"text", writer_views()[1]->payload},
                  {"html", writer_views()[2]->payload},      {"rtf 437", *writer_views()[0]->original},
                  {"text 437", *writer_views()[1]->original}, {"html 437", *writer_views()[2]->original}};
    std::mt19937 rng(5);
    for (const auto& t : tables) {
        for (std::size_t n = 0; n <= 100; ++n) {
            for (std::size_t align = 0; align < 32; align += 1 + n % 3) {
                const std::vector<uint8_t> text = random_text(rng, align + n + (n > 90 ? 300 : 0));
                const std::size_t len = text.size() - align;
                const Escaped want = run(escape_text_portable, t.table, text.data() + align, len);
                const Escaped got = run(escape_text_avx2, t.table, text.data() + align, len);
                ASSERT_EQ(got.result.consumed, want.result.consumed) << t.name << " n " << len << " at " << align;
                ASSERT_EQ(got.out, want.out) << t.name << " n " << len << " at " << align;
            }
        }
    }
}

// A stop byte ends the loop in front of it, whichever way it is reached, and
// the loop goes on from there once the writer has dealt with it.
TEST(HostEscapedText, StopsInFrontOfEveryStopByte) {
    const EscapeTable& html = writer_views()[2]->payload;
    for (auto escape : {escape_text_portable, escape_text_avx2}) {
        for (std::size_t at : {0, 1, 31, 32, 33, 63, 64, 100, 199}) {
            std::vector<uint8_t> text(200, 'x');
            text[at] = '\r';
            const Escaped r = run(escape, html, text.data(), text.size());
            EXPECT_EQ(r.result.consumed, at);
            EXPECT_EQ(r.out, std::string(at, 'x'));
        }
    }
}

// Every byte the vector scan copies without a look is one the table writes
// as itself.
TEST(HostEscapedText, LiteralBytesAreTheirOwnForms) {
    for (const EscapeViews* v : writer_views()) {
        const EscapeTable* t = &*v->original;
        for (int b = 0; b < 256; ++b) {
            if (!t->literal.contains(static_cast<uint8_t>(b))) continue;
            ASSERT_EQ(t->length[b], 1) << b;
            ASSERT_EQ(static_cast<uint8_t>(t->form[b][0]), b);
            ASSERT_EQ(v->payload.length[b], 1) << b;
            ASSERT_EQ(static_cast<uint8_t>(v->payload.form[b][0]), b);
        }
    }
}

// The byte the vector scan translates as it copies is one the table writes
// as that one other byte, and never a stop; the text writer's paragraph end
// is one.
TEST(HostEscapedText, TranslatedByteIsItsOneByteForm) {
    for (const EscapeViews* v : writer_views()) {
        for (const EscapeTable* t : {&v->payload, &*v->original}) {
            if (t->translatedFrom == t->translatedTo) continue;
            const uint8_t from = t->translatedFrom;
            EXPECT_FALSE(t->literal.contains(from)) << int{from};
            ASSERT_EQ(t->length[from], 1) << int{from};
            EXPECT_EQ(static_cast<uint8_t>(t->form[from][0]), t->translatedTo);
        }
    }
    for (const EscapeTable* t : {&writer_views()[1]->payload, &*writer_views()[1]->original}) {
        EXPECT_EQ(t->translatedFrom, '\r');
        EXPECT_EQ(t->translatedTo, '\n');
    }
}

// The scan's nibble tables name exactly the bytes it copies without a look:
// the literal bytes and the translated one, none from 128 up.
TEST(HostEscapedText, NibbleClassesAreTheCopiedBytes) {
    for (const EscapeViews* v : writer_views()) {
        for (const EscapeTable* t : {&v->payload, &*v->original}) {
            const bool translates = t->translatedFrom != t->translatedTo;
            for (int b = 0; b < 256; ++b) {
                const auto byte = static_cast<uint8_t>(b);
                const bool classed = b < 128 && (t->lowNibble[b & 15] & t->highNibble[b >> 4]) != 0;
                const bool copied = t->literal.contains(byte) || (translates && byte == t->translatedFrom);
                ASSERT_EQ(classed, copied) << b;
            }
        }
    }
}

}  // namespace
}  // namespace ptx::host
