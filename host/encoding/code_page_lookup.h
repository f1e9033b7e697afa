// The code pages the host knows: each byte's character, the ANSI code page a
// DOS code page pairs with, and the RTF character set of an ANSI code page.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ptx::host {

using ByteTable = std::array<uint8_t, 256>;
using UnicodeTable = std::array<char32_t, 256>;

// Every code page --codepage takes, 437 first.
std::span<const uint16_t> dos_code_pages();
bool is_dos_code_page(uint16_t codePage);

// Byte -> Unicode of a DOS or Windows code page, or nullptr for one the host
// does not know. Bytes the code page leaves undefined are U+FFFD.
const UnicodeTable* code_page_unicode(uint16_t codePage);

// The ANSI code page a system with this DOS code page converts to (850 ->
// 1252, 866 -> 1251, ...); 0 for a code page that is not a DOS one.
uint16_t paired_ansi_code_page(uint16_t dosCodePage);

// The module's OEM -> ANSI conversion for a DOS code page, best fit where the
// ANSI page lacks the character; nullptr when the host does not know it.
const ByteTable* oem_to_ansi_table(uint16_t dosCodePage);

// \fcharsetN of an ANSI code page (0 for 1252, 204 for 1251, ...).
uint8_t rtf_charset(uint16_t ansiCodePage);

}  // namespace ptx::host
