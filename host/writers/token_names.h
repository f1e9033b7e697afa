// Names and payload sizes of the import token codes, as a host reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ptx::host {

const char* token_name(uint16_t code);  // "IT_STRING"; "IT_UNKNOWN" for codes outside the list

// The bytes of the buffer that make up the payload of a token: for IT_STRING
// the text before its zero byte (never past bufSize), for
// the preamble tokens and IT_ERROR their fixed sizes, 0 otherwise.
std::size_t payload_size(uint16_t code, const uint8_t* buffer, std::size_t bufSize);

// The text of an IT_STRING written into a buffer that was all zeros before
// the call: up to its last byte that is not zero, zero bytes of the file
// inside it included.
std::size_t string_extent(const uint8_t* buffer, std::size_t bufSize);

}  // namespace ptx::host
