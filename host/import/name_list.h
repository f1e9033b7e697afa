// The names of --files-from LIST: one a line, or each ended by a zero byte
// (as find -print0 writes them, for names that hold a newline). Read as a
// stream, so that a list of any length needs no argument list.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ptx::host {

// Appends the names in the file at path ("-": standard input) to *names.
// Empty lines are skipped, as is a CR before a line's LF. False, with
// *error, when the list cannot be read.
bool read_name_list(const std::string& path, bool nulSeparated, std::vector<std::string>* names,
                    std::string* error);

}  // namespace ptx::host
