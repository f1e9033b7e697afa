/*
 * Judges a file's line ends from its first 4096 bytes at most and words the warning; the path
 * overload reads the head and passes it to the span one.
 */
#include "import/line_end_check.h"

#include <algorithm>

#include "import/file_head.h"

namespace ptx::host {

// One CR in the sample is enough for false: "a\nb\n" gives true, "a\r\nb\n" and an empty file
// false.
bool has_unix_line_ends(std::span<const uint8_t> head) {
    const auto sample = head.first(std::min(head.size(), kLineEndSample));
    return std::find(sample.begin(), sample.end(), '\n') != sample.end() &&
           std::find(sample.begin(), sample.end(), '\r') == sample.end();
}

bool has_unix_line_ends(const std::string& path) { return has_unix_line_ends(read_file_head(path, kLineEndSample).bytes); }

std::string unix_line_ends_warning(const std::string& name) {
    return name +
           ": warning: its lines end in LF alone, not CR LF as in DOS files; the import breaks lines "
           "only at CR, so they run together (without --line-ends as-is they are read as lines)";
}

}  // namespace ptx::host
