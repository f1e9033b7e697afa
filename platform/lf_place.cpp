// Counting places in the view over bytes at hand, one byte at a time: used
// only to find a place again, never on the way of a read.
#include "lf_place.h"

namespace ptx::plat {

LfPlace lf_place_after(LfPlace from, const uint8_t* raw, std::size_t n, uint64_t target) {
    constexpr uint8_t kCr = 0x0D;
    constexpr uint8_t kLf = 0x0A;
    LfPlace p = from;
    std::size_t i = 0;
    while (p.view < target) {
        if (p.pendingLf) {  // the LF whose CR stands before it
            p.pendingLf = false;
            ++p.view;
            continue;
        }
        if (i == n) break;
        const uint8_t c = raw[i++];
        ++p.raw;
        if (c == kLf && !p.afterCr) {
            p.pendingLf = true;  // its CR read; the LF itself is the next view byte
            p.afterCr = false;
        } else {
            p.afterCr = c == kCr;
        }
        ++p.view;
    }
    return p;
}

}  // namespace ptx::plat
