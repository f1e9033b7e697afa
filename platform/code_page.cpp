// OemToAnsi and AnsiToOem over the generated tables.
#include "code_page.h"

namespace {

// Byte by byte and read before write, so the conversion may run in place.
void convert(const uint8_t (&table)[256], const char* src, char* dst) {
    if (src == nullptr || dst == nullptr) return;
    for (;;) {
        const auto c = static_cast<uint8_t>(*src++);
        *dst++ = static_cast<char>(table[c]);
        if (c == 0) return;
    }
}

}  // namespace

void OemToAnsi(const char* src, char* dst) { convert(ptx::plat::kOemToAnsi, src, dst); }
void AnsiToOem(const char* src, char* dst) { convert(ptx::plat::kAnsiToOem, src, dst); }

bool ptx::plat::ansi_survives_oem(const char* ansi) {
    if (ansi == nullptr) return false;
    for (; *ansi != 0; ++ansi) {
        const auto c = static_cast<uint8_t>(*ansi);
        if (kOemToUnicode[kAnsiToOem[c]] != kAnsiToUnicode[c]) return false;
    }
    return true;
}
