// Token streams for the writer tests: payloads as the filter writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plaintx.h"

namespace ptx::host::test {

struct Tok {
    uint16_t code;
    std::string payload;
};

// A count in two little-endian bytes, then 20 positions of four bytes each, 82 bytes in all. The
// last stop is 720 * 20 = 14400, written 0x40 0x38 0 0.
inline std::string ruler_payload() {
    std::string p;
    p.push_back(20);
    p.push_back(0);
    for (int i = 1; i <= 20; ++i) {
        const int pos = 720 * i;
        p.push_back(static_cast<char>(pos & 0xFF));
        p.push_back(static_cast<char>(pos >> 8));
        p.push_back(0);
        p.push_back(0);
    }
    return p;
}

inline std::string courier_table_payload() {
    // The length is given because the literal holds a zero, at which the string would otherwise
    // stop.
    std::string p("\x01\x00", 2);
    std::string name = "Courier";
    // Zeros fill the name up to 64 bytes, which keeps the fields behind it in place.
    name.resize(64, '\0');
    p += name;
    p.push_back(0);     // ANSI_CHARSET
    p.push_back(0x30);  // FF_MODERN
    p.append(6, '\0');  // fontid, reserved
    return p;
}

inline std::vector<Tok> preamble(bool mono) {
    std::vector<Tok> t{{IT_TAB_RULER, ruler_payload()}};
    if (mono) {
        t.push_back({IT_FACE_NAME_TABLE, courier_table_payload()});
        t.push_back({IT_FACE, std::string("\0\0", 2)});
    }
    return t;
}

}  // namespace ptx::host::test
