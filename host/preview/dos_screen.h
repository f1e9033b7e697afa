// One line of a file as a DOS screen showed it: each byte a character cell
// of the code page's font, 80 cells to a row, a tab reaching the next
// multiple of 8 columns, the control bytes drawn as the pictures the screen
// had for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ptx::host {

inline constexpr std::size_t kDosColumns = 80;

struct ScreenLine {
    std::vector<std::u32string> rows;  // each at most kDosColumns cells, blanks at the end dropped
    bool cut = false;                  // more rows than asked for: the rest are not in rows
};

// oemToUnicode: the code page's characters.
ScreenLine dos_screen_line(std::string_view bytes, std::span<const char32_t, 256> oemToUnicode,
                           std::size_t maxRows);

}  // namespace ptx::host
