// Module-wide constant data of the filter, and the module properties that the
// build compiles in from plaintx.def.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter.h"

// The one face of monospaced import: Courier, ANSI character set, modern
// family.
extern const FaceNameEntry psFaceTable[1];

// The control codes that count as text, in the order they are searched.
extern const int16_t special[9];

// The module's properties as "key=value" lines, each ending in a newline, in
// the ELF section ".plaintx_module" of the built module (not zero-terminated;
// kPlaintxModuleInfoSize bytes). Generated from plaintx.def.
extern const char kPlaintxModuleInfo[];
extern const std::size_t kPlaintxModuleInfoSize;

namespace ptx::filter {
// Copies the value of the first line "key=..." of kPlaintxModuleInfo into out
// (at most cap - 1 bytes, then a zero) and returns the value's full length;
// 0 when there is no such line.
std::size_t module_property(const char* key, char* out, std::size_t cap);
// HEAPSIZE of the module definition; 0 when it is missing or not a number.
uint16_t module_heap_size();
}  // namespace ptx::filter
