// The module properties that the build compiles in from plaintx.def, and
// the reading of them.
#pragma once

#include <cstddef>
#include <cstdint>

// The module's properties as "key=value" lines, each ending in a newline, in
// the ELF section ".plaintx_module" of the built module (not zero-terminated;
// kPlaintxModuleInfoSize bytes). Generated from plaintx.def.
extern const char kPlaintxModuleInfo[];
extern const std::size_t kPlaintxModuleInfoSize;

namespace ptx::filter {
// Copies the value of the first line "key=..." of kPlaintxModuleInfo into out
// (at most cap - 1 bytes, then a zero) and returns the value's full length;
// 0 when there is no such line.
std::size_t moduleProperty(const char* key, char* out, std::size_t cap);
// HEAPSIZE of the module definition; 0 when it is missing or not a number.
uint16_t moduleHeapSize();
}  // namespace ptx::filter
