/*
 * Builds the UTF-8 form of each ANSI byte once, on the first call, and hands out the same table
 * afterwards.
 */
#include "import/ansi_text.h"

namespace ptx::host {

const std::array<Utf8Char, 256>& ansi_utf8_table() {
    static const auto table = [] {
        std::array<Utf8Char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            char bytes[4];
            const std::size_t len = ptx::cp::encode_utf8(ptx::cp::kAnsiToUnicode[b], bytes);
            t[b].len = static_cast<uint8_t>(len);
            // Three bytes hold any code point below 0x10000.
            for (std::size_t i = 0; i < len && i < 3; ++i) t[b].bytes[i] = bytes[i];
        }
        return t;
    }();
    return table;
}

}  // namespace ptx::host
