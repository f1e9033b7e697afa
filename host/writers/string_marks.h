// Where a string's carriage returns are, and where its text differs from the
// file's bytes behind it: a bit a byte, 64 to a word. Found in one pass by
// the stage that has the string's bytes at hand (the one that pairs them
// with the file's), for the writer that cuts the text into lines, which then
// reads the file's bytes only where they differ.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ptx::host {

struct StringMarks {
    // Of the string's bytes, 64 to a word; the last word's bits past them
    // clear.
    std::vector<uint64_t> returns;
    // Of its first original.size() bytes; the bits past them clear.
    std::vector<uint64_t> differences;
};

// Marks text's carriage returns, and where its first original.size() bytes
// differ from original's (original.size() at most text.size()).
void mark_string(std::span<const uint8_t> text, std::span<const uint8_t> original, StringMarks& marks);

}  // namespace ptx::host
