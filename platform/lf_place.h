// A place in the line-end view of a file (lf_view.h): where a view position
// stands in the file. Places are facts about the file's bytes, so any place
// once known stays a valid point to count on from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ptx::plat {

struct LfPlace {
    uint64_t view = 0;       // position in the view
    uint64_t raw = 0;        // file position of the next byte to read
    bool afterCr = false;    // the byte before raw is a CR
    bool pendingLf = false;  // the CR standing for the LF at raw - 1 was read, its LF not
};

// Counts on from `from` over the file bytes raw[0, n) (those at from.raw
// onwards) until the view position reaches target or the bytes run out.
LfPlace lf_place_after(LfPlace from, const uint8_t* raw, std::size_t n, uint64_t target);

}  // namespace ptx::plat
