// DOS editors ended a text file with Ctrl-Z (and some padded the last record
// with them). Such a mark is not text: a writer holds back each Ctrl-Z until
// it knows whether more text follows; the ones that end the file are dropped,
// any others are written like every other control character.
#pragma once

#include <cstdint>

namespace ptx::host {

inline constexpr uint8_t kCtrlZ = 0x1A;

struct EofMarkHold {
    uint32_t pending = 0;

    // Writes the held marks with emit(byte) before a byte that is not one.
    template <class Emit>
    void release(Emit&& emit) {
        for (; pending > 0; --pending) emit(kCtrlZ);
    }
};

}  // namespace ptx::host
