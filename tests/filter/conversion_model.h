// An independent model of the text conversion, written from the conversion
// rules rather than from the filter's code: the whole file in one pass, as if
// the host's buffer had no end. The filter must produce the same text for
// every buffer size.
#pragma once

#include <string>

#include "import_harness.h"

namespace ptxtest {

// The text the host receives for the whole file.
std::string modelText(const std::string& file, const Options& opts);

}  // namespace ptxtest
