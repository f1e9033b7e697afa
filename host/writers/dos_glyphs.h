// A DOS screen showed the control characters 1 to 31 and 127 as pictures
// (the IBM PC character set: a bullet for 7, a section sign for 21, ...), and
// DOS writers used them that way, as bullets, arrows and card suits. None of
// the output formats can hold the control characters themselves, so every
// writer shows them as the DOS screen did. Tab, carriage return and form
// feed keep their meaning and never come here.
#pragma once

#include <cstdint>

namespace ptx::host {

inline bool is_dos_glyph_byte(uint8_t b) { return (b >= 1 && b < 0x20) || b == 0x7F; }

inline char32_t dos_glyph(uint8_t b) {
    static constexpr char32_t kGlyphs[32] = {
        0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    };
    return b == 0x7F ? 0x2302 : kGlyphs[b & 0x1F];
}

}  // namespace ptx::host
