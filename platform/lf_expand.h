// The line-end view's step over bytes at hand: each LF that no CR precedes
// becomes CR LF. The portable forms, which every wide form of
// lf_expanders.h must match byte for byte and state for state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ptx::plat {

// What one expansion used and made.
struct LfExpanded {
    std::size_t taken = 0;    // file bytes used
    std::size_t written = 0;  // view bytes written
    bool afterCr = false;     // the last byte used is a CR (false when half)
    bool half = false;        // the last byte used is a lone LF of which only the CR fit
};

// Expands raw[0, avail) into out[0, room), afterCr saying whether the byte
// before raw is a CR, until the output is full or the input used up. Writes
// out[0, written) and nothing else.
LfExpanded lf_expand_portable(const uint8_t* raw, std::size_t avail, uint8_t* out, std::size_t room,
                              bool afterCr);

// The LFs of raw[0, n) that no CR precedes (the byte before raw is a CR
// when afterCr): how much longer than the file the view of these bytes is.
std::size_t lf_lone_count_portable(const uint8_t* raw, std::size_t n, bool afterCr);

}  // namespace ptx::plat
