// The writers' inner loop: text bytes in, each byte's written form out, read
// from a table of fixed 16-byte entries so that a byte costs one load and one
// store whatever it turns into. Runs of bytes that go out as they are, most
// of any document, are found 64 bytes at a time and copied in 32-byte moves
// where the processor has AVX2, a paragraph end that is a line feed
// translated in the same move; with AVX-512 every byte that becomes one
// other byte is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ptx::host {

// The longest form a byte may have in a table.
inline constexpr std::size_t kMaxEscapeLength = 16;
// A byte whose form has this length is not written: the loop stops in front
// of it and leaves it to the writer (a Ctrl-Z, a paragraph end that changes
// the writer's state).
inline constexpr uint8_t kStopByte = 0xFF;

// Which bytes a vector scan may copy without looking them up: printable
// ASCII (0x20 to 0x7E) except `specials`, and the control bytes of
// `controls`. Unused places repeat a byte already listed.
struct LiteralBytes {
    std::array<uint8_t, 4> specials;
    std::array<uint8_t, 2> controls;

    bool contains(uint8_t b) const;
};

// In EscapeTable::single: the byte's form is not one byte below 0xFE, or
// the byte is a stop byte.
inline constexpr uint8_t kNotSingle = 0xFF;
inline constexpr uint8_t kStopsHere = 0xFE;

struct EscapeTable {
    std::array<std::array<char, kMaxEscapeLength>, 256> form{};  // the written bytes, padded
    std::array<uint8_t, 256> length{};  // 0 to kMaxEscapeLength, or kStopByte
    std::array<uint8_t, 256> formLength{};  // the length of form[b], stop bytes' included
    LiteralBytes literal{};
    // For each byte below 128, the one byte it becomes, kNotSingle or
    // kStopsHere: the AVX-512 scan translates these in place of copying
    // them, and looks no further than a stop byte.
    alignas(64) std::array<uint8_t, 128> single{};
    // A control byte that becomes one other byte (a paragraph end that is a
    // line feed): the AVX2 scan translates it as it copies a run, in place
    // of looking it up. In a text file it is one byte in forty or so, as
    // often as every other byte that needs a look. translatedFrom ==
    // translatedTo when the table has none.
    uint8_t translatedFrom = ' ';
    uint8_t translatedTo = ' ';
    // The literal bytes and the translated one as two tables of 16 for the
    // AVX2 scan: byte b is one of them when lowNibble[b & 15] and
    // highNibble[b >> 4] share a bit. Each bit stands for one of the rows of
    // 16 bytes below 128 (rows with the same bytes share it), so that two
    // lookups classify 32 bytes whatever the writer's literal bytes are.
    std::array<uint8_t, 16> lowNibble{};
    std::array<uint8_t, 16> highNibble{};
    bool highStops = false;  // some byte above 127 is a stop byte
    // Some byte other than Ctrl-Z is a stop byte: the loop stops at least
    // once a paragraph (HTML), or at every character of a UTF-8 file.
    bool stopsOften = false;
};

// forms[b]: what byte b becomes, at most kMaxEscapeLength bytes. Every byte of
// `literal` must become itself; stops[b]: the loop stops in front of b.
EscapeTable make_escape_table(const std::array<std::string_view, 256>& forms, const std::array<bool, 256>& stops,
                              const LiteralBytes& literal);

// The room escape_text may write into for n bytes of text: each byte's
// longest form, and two vectors' width past the end, which it may overwrite
// with bytes that mean nothing.
constexpr std::size_t escape_room(std::size_t n) { return n * kMaxEscapeLength + 64; }

// How much text a writer hands over at a time: a string of the filter's
// default buffer in one call, while its room stays a fraction of the output
// buffer, so that the buffer still goes out in large writes.
inline constexpr std::size_t kEscapeSlice = 4096;

struct EscapeResult {
    std::size_t consumed;  // text bytes done; text[consumed] is a stop byte unless consumed == n
    std::size_t written;   // bytes of out that hold their forms
};

// Writes the forms of text[0, n) into out (escape_room(n) bytes), up to the
// first stop byte.
EscapeResult escape_text(const EscapeTable& table, const uint8_t* text, std::size_t n, char* out);

// The same, a byte at a time: for processors without AVX2, and the measure
// the vector scan is held to.
EscapeResult escape_text_portable(const EscapeTable& table, const uint8_t* text, std::size_t n, char* out);

// The vector scan. Callable only where has_avx2() says so; elsewhere (and
// on processors of other kinds) it is the portable loop.
EscapeResult escape_text_avx2(const EscapeTable& table, const uint8_t* text, std::size_t n, char* out);
bool has_avx2();

// The 64-byte scan: every byte that needs a look in a slice found first, as
// a list of places, then the runs between them moved (and translated) 64
// bytes at a time, so that the loop turns once per such byte with no
// unforeseen exit. Needs AVX-512 (BW, VBMI, VBMI2); elsewhere the AVX2 scan.
EscapeResult escape_text_avx512(const EscapeTable& table, const uint8_t* text, std::size_t n, char* out);
bool has_avx512_escape();

using EscapeFunction = EscapeResult (*)(const EscapeTable&, const uint8_t*, std::size_t, char*);

struct EscapeKernel {
    const char* name;
    bool (*supported)();  // whether this processor runs it
    EscapeFunction escape;
    // For a table that stops often: the 64-byte scan's list of places costs
    // more than it saves when the text between stops is a line or less.
    EscapeFunction escapeStoppingOften;
};

// Every kernel of this build, widest first; the last, "portable", runs
// anywhere. escape_text runs the widest the processor supports.
std::span<const EscapeKernel> escape_kernels();
const EscapeKernel& active_escape_kernel();
// Makes kernel (a supported one) the one escape_text runs, so that a test
// holds every kernel to the same documents. Returns the one in use before.
const EscapeKernel& use_escape_kernel(const EscapeKernel& kernel);

}  // namespace ptx::host
