// Finds how far a run of bytes goes that a writer copies as they are, eight
// bytes at a time: the writers spend most of their time on plain text, and a
// table lookup per byte would halve their speed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ptx::host {

// literal: which bytes go out unchanged. Every byte below 0x20 or from 0x7F
// up, and every byte of `specials`, must be checked by the table; the rest of
// printable ASCII is taken to be literal unless it is one of specials.
template <uint8_t... Specials>
std::size_t plain_run(const uint8_t* p, std::size_t n, const std::array<bool, 256>& literal) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    std::size_t i = 0;
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        // A byte below 0x20 or from 0x80 sets its high bit here (a borrow
        // may flag a neighbour too: that only sends the word the slow way).
        uint64_t odd = ((w - 0x2020202020202020ull) | w) & kHigh;
        odd |= has_zero(w ^ (0x7F * kOnes));
        ((odd |= has_zero(w ^ (Specials * kOnes))), ...);
        if (odd != 0) break;
        i += 8;
    }
    while (i < n && literal[p[i]]) ++i;
    return i;
}

}  // namespace ptx::host
