// Reading the module properties compiled in from plaintx.def.
#include "module_info.h"

#include <cstring>

namespace ptx::filter {

// Walks the unterminated property text line by line, bounded by its size, and turns the heapsize
// entry into a number. The number reader relies on the lookup returning the full value length, not
// the copied one.
std::size_t moduleProperty(const char* key, char* out, std::size_t cap) {
    const std::size_t keyLen = std::strlen(key);
    std::size_t at = 0;
    while (at < kPlaintxModuleInfoSize) {
        const char* line = kPlaintxModuleInfo + at;
        const void* nl = std::memchr(line, '\n', kPlaintxModuleInfoSize - at);
        const std::size_t lineLen = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - line)
                                       : kPlaintxModuleInfoSize - at;
        // The length test comes first so that line[keyLen] lies inside the line; the '=' test
        // stops a key from matching a longer one that begins with it.
        if (lineLen > keyLen && line[keyLen] == '=' && std::memcmp(line, key, keyLen) == 0) {
            const std::size_t valueLen = lineLen - keyLen - 1;
            if (cap > 0) {
                const std::size_t copy = valueLen < cap - 1 ? valueLen : cap - 1;
                std::memcpy(out, line + keyLen + 1, copy);
                out[copy] = 0;
            }
            return valueLen;
        }
        at += lineLen + 1;
    }
    if (cap > 0) out[0] = 0;
    return 0;
}

uint16_t moduleHeapSize() {
    char text[8];
    const std::size_t len = moduleProperty("heapsize", text, sizeof text);
    // At 8 or more, text holds just the first 7 characters, so the value is refused, not read cut
    // short.
    if (len == 0 || len >= sizeof text) return 0;
    uint32_t value = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        if (value > 0xFFFF) return 0;
    }
    return static_cast<uint16_t>(value);
}

}  // namespace ptx::filter
