// Generated DOS texts that exercise every rule of the conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ptxtest {

// A DOS text of about `length` bytes: words, CR LF and stray LF or CR, runs
// of spaces, tabs, hyphens at line ends, empty and indented lines, tags and
// lone '<' '>', bytes above 127 (0x98 converts to 255), Ctrl-Z, and zero
// bytes, each followed by a letter. A zero byte never stands right before a
// '<': the host could not tell the tag rule's zero from the file's there.
std::string generateDosText(uint32_t seed, std::size_t length);

}  // namespace ptxtest
