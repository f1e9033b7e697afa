// The two loops of the glyph pairing over every byte, one entry per
// instruction set: the file's bytes with their blanks and zeros left out,
// and the filter's text paired with what is left.
//
// The filter changes only line ends, spaces and tabs, and keeps a zero byte
// a zero byte: what it drops or adds is always a blank or a zero, on either
// side. Left out of both, the file and the text run byte for byte alike, so
// the file loses them as it is read (`close_up`), and the pairing steps over
// the text's own (`pair`), which pair with nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "encoding/code_page_lookup.h"

namespace ptx::host {

// Carriage return, line feed, space, tab and zero: the bytes the filter may
// drop, add or write differently.
inline bool pairs_with_nothing(uint8_t b) {
    return b == 0 || b == '\t' || b == '\n' || b == '\r' || b == ' ';
}

struct PairingProgress {
    std::size_t text, file;
    // Along the file's bytes (PairAlong): how many steps of a wide kernel
    // met blanks where the two differ, which each cost a step by every
    // rule.
    std::size_t parted = 0;
};

// Copies p[0, n) to q without the bytes that pair with nothing and returns
// how many it wrote. q has n + 64 bytes of room, and may be p: it writes
// nowhere past the bytes it has read.
using CloseUp = std::size_t (*)(const uint8_t* p, std::size_t n, uint8_t* q);

// The same for line feeds alone, which the filter drops from every line end
// it keeps (closeUpLineFeeds).

// Pairs text[0, n) with the closed-up file bytes f[0, m): a byte that pairs
// with nothing goes out as it is, every other takes the next byte of f,
// which must be it or convert to it by view (the module's OEM -> ANSI
// table), and goes out as the file has it. Stops at the end of the text,
// at a byte of the text when f has no more, or in front of a byte that does
// not pair; says how far it got in both. out has n bytes of room.
using Pair = PairingProgress (*)(const uint8_t* text, std::size_t n, const uint8_t* f,
                                 std::size_t m, const ByteTable& view, uint8_t* out);

// Pairs text[0, n) as Pair does with file bytes f[0, m) that keep their
// blanks (or some of them): a byte of the text that pairs with nothing goes
// out as it is, every other takes the next byte of f that is not a blank.
// Stops where Pair stops; in front of a byte that does not pair, the file's
// progress names that byte. At the end of the text the file's progress is
// past the last byte paired, and may be past blanks after it.
using PairAlong = Pair;

// The same where the filter reads the file's lone line feeds as CR LF
// (pairAlongReturns): the pairing is the same, and only its speed differs.

struct PairingKernel {
    const char* name;
    bool (*supported)();  // whether this processor runs it
    CloseUp closeUp;
    Pair pair;
    // Line feeds alone left out, which the filter drops from every line end
    // it keeps.
    CloseUp closeUpLineFeeds;
    // The pairing along the file's bytes, blanks and all: where the text
    // keeps the file's blanks where they were but its line feeds, a step
    // needs no shuffle. None where closing up and pairing cost less.
    PairAlong pairAlong;
    PairAlong pairAlongReturns;
};

// Every kernel of this build, widest first; the last, "portable", a byte at
// a time and anywhere.
std::span<const PairingKernel> pairing_kernels();

// The kernel in use: the widest the processor supports.
const PairingKernel& pairing_kernel();

// Makes kernel the one in use (it must be supported), so that a test holds
// it to the same pairing as the others. Returns the one in use before.
const PairingKernel& use_pairing_kernel(const PairingKernel& kernel);

}  // namespace ptx::host
