// Code page 1252 (the filter's ANSI text) to and from UTF-8, the encoding of
// everything the host writes for people and for other programs. The
// conversions are the ones the module's platform uses for names (common/).
#pragma once

#include <array>
#include <cstdint>

#include "utf8_ansi.h"

namespace ptx::host {

using ptx::cp::ansi_to_utf8;
using ptx::cp::append_utf8;
using ptx::cp::decode_utf8_lossy;
using ptx::cp::utf8_to_ansi;

// The UTF-8 bytes of each ANSI (1252) byte (1 to 3 bytes), for the writers'
// byte-at-a-time loops.
struct Utf8Char {
    uint8_t len;
    char bytes[3];
};
const std::array<Utf8Char, 256>& ansi_utf8_table();

}  // namespace ptx::host
