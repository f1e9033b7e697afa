// The file as the conversion sees it, worked out from the file alone: read
// as a first block of up to 100 bytes and then blocks of 1024, each block
// converted from OEM to ANSI (the default pair, 437 to 1252) up to its first
// zero byte; the bytes after that zero keep their OEM values.
#pragma once

#include <string>
#include <string_view>

namespace ptx::test {

std::string converted_blocks(std::string_view file);

// What an import with every option off must deliver: the converted blocks
// without their LFs. Nothing else changes without options.
std::string plain_import_text(std::string_view file);

}  // namespace ptx::test
