/*
 * Lays the bytes out cell by cell in a row that moves to the result only when a further cell needs
 * room, then caps the rows and strips the spaces that end them.
 */
#include "preview/dos_screen.h"

#include "writers/dos_glyphs.h"

namespace ptx::host {

ScreenLine dos_screen_line(std::string_view bytes, std::span<const char32_t, 256> oemToUnicode,
                           std::size_t maxRows) {
    ScreenLine s;
    std::u32string row;
    auto put = [&](char32_t c) {
        // A full row waits for the next cell: a line of exactly 80 cells stays one row, and with
        // maxRows above 0 reaching it means a cell was left over.
        if (row.size() == kDosColumns) {
            s.rows.push_back(std::move(row));
            row.clear();
        }
        row.push_back(c);
    };
    for (const char ch : bytes) {
        if (s.rows.size() >= maxRows) break;
        const auto b = static_cast<uint8_t>(ch);
        if (b == 9) {
            do put(U' ');
            while (row.size() % 8 != 0);
        } else if (b == 0) {
            put(U' ');
        } else if (is_dos_glyph_byte(b)) {
            put(dos_glyph(b));
        } else {
            put(oemToUnicode[b]);
        }
    }
    if (s.rows.size() >= maxRows) {
        s.rows.resize(maxRows);
        s.cut = true;
    } else if (!row.empty() || s.rows.empty()) {
        s.rows.push_back(std::move(row));
    }
    for (auto& r : s.rows) {
        while (!r.empty() && r.back() == U' ') r.pop_back();
    }
    return s;
}

}  // namespace ptx::host
