// The block conversion from OEM to ANSI, in the widest steps the processor
// offers: it runs once over every byte of the file.
#include "block_conversion.h"

#include <cstring>

#include "code_page.h"
#include "scan_kernels.h"

namespace ptx::filter {
namespace {

// Whether the table leaves the bytes below 128 as they are, as every OEM to
// ANSI table does for ASCII: then only words holding a byte above 127 need
// the table.
bool asciiUnchanged(const uint8_t* table) {
    for (int i = 0; i < 128; ++i) {
        if (table[i] != i) return false;
    }
    return true;
}


// The table in use, and whether it leaves ASCII as it is (every table the
// platform carries does; checked once per table the host chooses).
const uint8_t* conversionTable(bool* asciiKept) {
    static const uint8_t* checked = nullptr;
    static bool kept = false;
    const uint8_t* table = ptx::plat::oem_to_ansi_table();
    if (table != checked) {
        kept = asciiUnchanged(table);
        checked = table;
    }
    *asciiKept = kept;
    return table;
}

uint16_t zeroTerminatedLength(const uint8_t* block, uint16_t count) {
    const void* zero = std::memchr(block, 0, count);
    return zero ? static_cast<uint16_t>(static_cast<const uint8_t*>(zero) - block) : count;
}

uint16_t convertWide(uint8_t* block, uint16_t count) {
    const WideConversion wide = activeScanKernel().convert;
    bool asciiKept = false;
    const uint8_t* table = conversionTable(&asciiKept);
    if (wide == nullptr || !asciiKept) return 0;
    return wide(block, count, table);
}

void convertNarrow(uint8_t* block, uint16_t from, uint16_t count) {
    bool asciiKept = false;
    const uint8_t* const table = conversionTable(&asciiKept);
    uint16_t i = from;
    if (asciiKept) {
        constexpr uint64_t kHighs = 0x8080808080808080ull;
        for (; i + 8 <= count; i = static_cast<uint16_t>(i + 8)) {
            uint64_t word;
            std::memcpy(&word, block + i, sizeof word);
            for (uint64_t high = word & kHighs; high != 0; high &= high - 1) {
                const int j = i + (__builtin_ctzll(high) >> 3);
                block[j] = table[block[j]];
            }
        }
    }
    for (; i < count; ++i) block[i] = table[block[i]];
}

}  // namespace

void convertBlock(uint8_t* block, uint16_t count) {
    const uint16_t convert = zeroTerminatedLength(block, count);
    convertNarrow(block, convertWide(block, convert), convert);
}

}  // namespace ptx::filter
