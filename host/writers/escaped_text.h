// The writers' inner loop: text bytes in, each byte's written form out, read
// from a table of fixed 16-byte entries so that a byte costs one load and one
// store whatever it turns into. Runs of bytes that go out as they are, most
// of any document, are found 64 bytes at a time and copied in 32-byte moves
// where the processor has AVX2.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

struct EscapeTable {
    std::array<std::array<char, kMaxEscapeLength>, 256> form{};  // the written bytes, padded
    std::array<uint8_t, 256> length{};  // 0 to kMaxEscapeLength, or kStopByte
    std::array<uint8_t, 256> formLength{};  // the length of form[b], stop bytes' included
    LiteralBytes literal{};
};

// forms[b]: what byte b becomes, at most kMaxEscapeLength bytes. Every byte of
// `literal` must become itself; stops[b]: the loop stops in front of b.
EscapeTable make_escape_table(const std::array<std::string_view, 256>& forms, const std::array<bool, 256>& stops,
                              const LiteralBytes& literal);

// The room escape_text may write into for n bytes of text: each byte's
// longest form, and two vectors' width past the end, which it may overwrite
// with bytes that mean nothing.
constexpr std::size_t escape_room(std::size_t n) { return n * kMaxEscapeLength + 64; }

// How much text a writer hands over at a time: its room stays a fraction of
// the output buffer, so the buffer still goes out in large writes.
inline constexpr std::size_t kEscapeSlice = 1024;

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

}  // namespace ptx::host
