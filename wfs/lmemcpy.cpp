// LMEMCPY: copy count bytes from src to dest. When dest does not lie below
// src the copy runs from the last byte down, so a range shifted up within one
// buffer is not overwritten before it is read; otherwise it runs upwards.
#include <cstdint>

#include "wfs.h"

void* LMEMCPY(void* dest, const void* src, uint16_t count) {
    if (dest == nullptr || src == nullptr || count == 0) {
        return dest;
    }
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(src);
    // Addresses compared as integers: comparing pointers into different
    // objects with < is not defined in C++.
    if (reinterpret_cast<std::uintptr_t>(d) >= reinterpret_cast<std::uintptr_t>(s)) {
        for (uint16_t i = count; i > 0; --i) {
            d[i - 1] = s[i - 1];
        }
    } else {
        for (uint16_t i = 0; i < count; ++i) {
            d[i] = s[i];
        }
    }
    return dest;
}
