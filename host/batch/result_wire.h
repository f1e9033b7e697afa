// What a worker sends the parent over a pipe, in frames: a length, then a
// word saying what the frame holds. A result holds the file's index and its
// FileResult, field by field in the machine's own byte order (both ends are
// the same program).
#pragma once

#include <cstdint>
#include <string>

#include "import/import_file.h"

namespace ptx::host {

// What a frame holds: a file's result, or a question for the person (the
// worker then waits for the answer).
enum class WireKind : uint32_t { Result = 1, Prompt = 2 };

// The kind of a frame's bytes (after its length); Result for anything else,
// which then fails to decode as a result.
WireKind wire_kind(const std::string& wire);

std::string encode_result(uint32_t index, const FileResult& r);  // with its length in front
bool decode_result(const std::string& wire, uint32_t* index, FileResult* r);  // the bytes after the length

// Whole transfers, resumed after a signal; false when the other end is gone.
bool write_all(int fd, const void* data, std::size_t n);
bool read_all(int fd, void* data, std::size_t n);

}  // namespace ptx::host
