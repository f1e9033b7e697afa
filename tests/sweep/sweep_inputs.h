// The files the sweep imports. A fault can only strike where the import
// reaches the system, and on removable media that is at every block: the
// first block ends at byte 100 and the others every 1024 bytes after it. The
// made-up file puts at those seams the things a failed read could break: a
// CR whose LF and next-line indent lie in the next block, a run of spaces
// that straddles the seam, a line that begins with a tag right after it,
// and spaces at the very end of the file.
#pragma once

#include <string>
#include <vector>

namespace sweep {

struct Input {
    std::string name;
    std::string bytes;
};

std::vector<Input> sweep_inputs();

}  // namespace sweep
