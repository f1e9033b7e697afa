#include "import/line_end_check.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace ptx::host {

bool has_unix_line_ends(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4096> head{};
    in.read(head.data(), head.size());
    const char* const begin = head.data();
    const char* const end = begin + in.gcount();
    return std::find(begin, end, '\n') != end && std::find(begin, end, '\r') == end;
}

std::string unix_line_ends_warning(const std::string& name) {
    return name +
           ": warning: its lines end in LF alone, not CR LF as in DOS files; the import breaks lines "
           "only at CR, so they run together (without --line-ends as-is they are read as lines)";
}

}  // namespace ptx::host
