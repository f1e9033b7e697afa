// What the bytes of an import stand for: the file's own code page, the ANSI
// code page of the filter's text, and whether documents show the file's
// characters or the filter's ANSI forms of them.
#pragma once

#include <cstdint>

namespace ptx::host {

inline constexpr uint16_t kUtf8CodePage = 65001;

struct TextEncoding {
    uint16_t fileCodePage = 437;   // a DOS code page, 1252 (a Windows file) or kUtf8CodePage
    uint16_t ansiCodePage = 1252;  // the filter's text: the ANSI half of the module's OEM/ANSI pair
    bool glyphs = true;            // false: the filter's ANSI text as it is (--ansi)
};

}  // namespace ptx::host
