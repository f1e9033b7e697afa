// The OEM to ANSI conversion of one block read from the file: the platform's
// table, applied as the zero-terminated OemToAnsi would apply it (up to the
// first zero byte), without reading past the bytes the block holds.
#pragma once

#include <cstdint>

namespace ptx::filter {

// Converts block[0, count) up to its first zero byte: the active kernel's
// wide step first, then a word or a byte at a time.
void convertBlock(uint8_t* block, uint16_t count);

}  // namespace ptx::filter
