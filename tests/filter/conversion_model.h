// An independent model of the text conversion, written from the conversion
// rules rather than from the filter's code: the whole file in one pass, as if
// the host's buffer had no end. The filter must produce the same text for
// every buffer size.
#pragma once

#include <string>

#include "import_harness.h"

namespace ptxtest {

// The file as the conversion sees it: the first 100 bytes, then blocks of
// 1024, each converted from OEM to ANSI up to its first zero byte; the bytes
// after that zero keep their OEM values.
std::string modelBlocks(const std::string& file);

// The text the host receives for the whole file.
std::string modelText(const std::string& file, const Options& opts);

}  // namespace ptxtest
