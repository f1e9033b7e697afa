/*
 * Splits a byte stream into lines at each CR, counting all of a line's bytes but storing only its
 * start.
 */
#include "preview/raw_lines.h"

namespace ptx::host {

void RawLineSplitter::feed(std::span<const uint8_t> bytes, std::vector<RawLine>* out) {
    for (const uint8_t b : bytes) {
        // The flag outlives the call, so a CR ending one piece and an LF opening the next still
        // make one line end.
        const bool lfOfCrLf = afterCr_ && b == 10;
        afterCr_ = false;
        if (lfOfCrLf) continue;
        if (b == 13) {
            line_.ended = true;
            out->push_back(std::move(line_));
            line_ = RawLine{};
            afterCr_ = true;
            continue;
        }
        ++line_.length;
        if (is_text_byte(b)) {
            ++line_.textBytes;
            line_.trailingZeros = 0;
            line_.trailingBlank = false;
        } else if (b == 0) {
            ++line_.trailingZeros;
        } else if (b == 32 || b == 9) {
            line_.trailingBlank = true;
        }
        if (line_.shown.size() < bound_) line_.shown.push_back(static_cast<char>(b));
    }
}

void RawLineSplitter::finish(std::vector<RawLine>* out) {
    // After a final CR the length is zero, so no empty line is added.
    if (line_.length > 0) out->push_back(std::move(line_));
    line_ = RawLine{};
}

}  // namespace ptx::host
