// The portable expansion: the runs between LFs copied whole, a CR put
// before each LF that no CR precedes.
#include "lf_expand.h"

#include <algorithm>
#include <cstring>

namespace ptx::plat {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

}  // namespace

LfExpanded lf_expand_portable(const uint8_t* raw, std::size_t avail, uint8_t* out, std::size_t room,
                              bool afterCr) {
    // Each file byte gives one view byte or two, so as many as remain to
    // fill never run short before the input does.
    std::size_t i = 0;
    std::size_t len = 0;
    bool half = false;
    while (i < avail && len < room) {
        const std::size_t span = std::min(avail - i, room - len);
        const void* lf = std::memchr(raw + i, kLf, span);
        const std::size_t plain =
            lf != nullptr ? static_cast<const uint8_t*>(lf) - (raw + i) : span;
        std::memcpy(out + len, raw + i, plain);
        len += plain;
        i += plain;
        if (plain > 0) afterCr = raw[i - 1] == kCr;
        if (lf == nullptr) break;
        ++i;  // the LF
        if (!afterCr) {
            out[len++] = kCr;
            if (len == room) {
                half = true;
                break;
            }
        }
        out[len++] = kLf;
        afterCr = false;
    }
    return {i, len, afterCr && !half, half};
}

std::size_t lf_lone_count_portable(const uint8_t* raw, std::size_t n, bool afterCr) {
    std::size_t lone = 0;
    std::size_t i = 0;
    while (i < n) {
        const void* lf = std::memchr(raw + i, kLf, n - i);
        if (lf == nullptr) break;
        const auto at = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - raw);
        const bool crBefore = at > 0 ? raw[at - 1] == kCr : afterCr;
        if (!crBefore) ++lone;
        i = at + 1;
    }
    return lone;
}

}  // namespace ptx::plat
