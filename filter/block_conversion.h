// The OEM to ANSI conversion of one block read from the file: the platform's
// table, applied as the zero-terminated OemToAnsi would apply it (up to the
// first zero byte), without reading past the bytes the block holds.
#pragma once

#include <cstdint>

namespace ptx::filter {

void convertBlock(uint8_t* block, uint16_t count);

// The pieces, for tests that hold each way of converting to the table.
uint16_t zeroTerminatedLength(const uint8_t* block, uint16_t count);
// Converts a prefix of block[0, count) with the processor's vector unit when
// it has one fit for it; returns the prefix's length (0 when it has none).
uint16_t convertWide(uint8_t* block, uint16_t count);
// Converts block[from, count) a word or a byte at a time.
void convertNarrow(uint8_t* block, uint16_t from, uint16_t count);

}  // namespace ptx::filter
