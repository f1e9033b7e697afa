// A worker's result as it travels to the parent over a pipe: a length, then
// the file's index and its FileResult, field by field in the machine's own
// byte order (both ends are the same program).
#pragma once

#include <cstdint>
#include <string>

#include "import/import_file.h"

namespace ptx::host {

std::string encode_result(uint32_t index, const FileResult& r);  // with its length in front
bool decode_result(const std::string& wire, uint32_t* index, FileResult* r);  // the bytes after the length

// Whole transfers, resumed after a signal; false when the other end is gone.
bool write_all(int fd, const void* data, std::size_t n);
bool read_all(int fd, void* data, std::size_t n);

}  // namespace ptx::host
