// The payload of IT_ERROR: the status, 16 bits, low byte first.
#pragma once

#include <cstdint>

#include "filter.h"

namespace ptx::filter {

// Writes status as the IT_ERROR payload where the buffer has room for it,
// and returns IT_ERROR.
inline _IMPTOKEN_T errorToken(uint8_t* lpBuffer, uint16_t bufSize, uint16_t status) {
    if (lpBuffer && bufSize >= 2) {
        lpBuffer[0] = static_cast<uint8_t>(status & 0xFF);
        lpBuffer[1] = static_cast<uint8_t>(status >> 8);
    }
    return IT_ERROR;
}

}  // namespace ptx::filter
