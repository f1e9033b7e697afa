// OemToAnsi and AnsiToOem over the generated tables of the chosen pair.
#include "code_page.h"

namespace {

const ptx::cp::OemAnsiPair* g_pair = &ptx::cp::default_oem_ansi_pair();

// Byte by byte and read before write, so the conversion may run in place.
void convert(const uint8_t* table, const char* src, char* dst) {
    if (src == nullptr || dst == nullptr) return;
    for (;;) {
        const auto c = static_cast<uint8_t>(*src++);
        *dst++ = static_cast<char>(table[c]);
        if (c == 0) return;
    }
}

}  // namespace

void OemToAnsi(const char* src, char* dst) { convert(g_pair->oem_to_ansi, src, dst); }
void AnsiToOem(const char* src, char* dst) { convert(g_pair->ansi_to_oem, src, dst); }

namespace ptx::plat {

const ptx::cp::OemAnsiPair& current_code_pages() { return *g_pair; }

const uint8_t* oem_to_ansi_table() { return g_pair->oem_to_ansi; }

bool set_code_pages(unsigned oem, unsigned ansi) {
    const ptx::cp::OemAnsiPair* pair = ptx::cp::find_oem_ansi_pair(oem, ansi);
    if (pair == nullptr) return false;
    g_pair = pair;
    return true;
}

bool ansi_survives_oem(const char* ansi) {
    if (ansi == nullptr) return false;
    const ptx::cp::OemAnsiPair& p = *g_pair;
    for (; *ansi != 0; ++ansi) {
        const auto c = static_cast<uint8_t>(*ansi);
        if (p.oem_to_unicode[p.ansi_to_oem[c]] != p.ansi_to_unicode[c]) return false;
    }
    return true;
}

}  // namespace ptx::plat
