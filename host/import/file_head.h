// The first bytes of an input, read once before its import: what the
// code-page guess and the look at its line ends go by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ptx::host {

struct FileHead {
    std::vector<uint8_t> bytes;  // empty when the file cannot be read (the import then says why)
    bool complete = false;       // the bytes are the whole file
};

// At most size bytes from the start of the file at path.
FileHead read_file_head(const std::string& path, std::size_t size);

}  // namespace ptx::host
