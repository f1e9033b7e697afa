// LMEMSET: fill count bytes from dest with value.
#include "wfs.h"

void* LMEMSET(void* dest, uint8_t value, uint16_t count) {
    if (dest == nullptr) {
        return dest;
    }
    auto* d = static_cast<uint8_t*>(dest);
    for (uint16_t i = 0; i < count; ++i) {
        d[i] = value;
    }
    return dest;
}
