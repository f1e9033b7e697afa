// What an import with every option off must deliver for a file, worked out
// from the file alone: the file is read as a first block of up to 100 bytes
// and then blocks of 1024; each block is converted from OEM to ANSI up to its
// first zero byte (the bytes after that zero keep their OEM values); then
// every LF is dropped. Nothing else changes without options.
#pragma once

#include <string>
#include <string_view>

namespace ptx::proof {

std::string plain_import_text(std::string_view file);

}  // namespace ptx::proof
