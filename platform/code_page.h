// OemToAnsi and AnsiToOem, over the OEM/ANSI pair the host chose
// (ptxplat_set_code_pages; 437 and 1252 until it chooses).
#pragma once

#include <cstdint>

#include "code_pages.h"

// Zero-terminated conversions; src and dst may be the same buffer. Each stops
// at the first zero byte of src, which is copied.
void OemToAnsi(const char* src, char* dst);
void AnsiToOem(const char* src, char* dst);

namespace ptx::plat {

// The pair in use, and the table OemToAnsi applies (for the filter's block
// conversion, which applies it a block at a time).
const ptx::cp::OemAnsiPair& current_code_pages();
const uint8_t* oem_to_ansi_table();

// Chooses the pair; false (the pair stays) when plaintx has no such pair.
bool set_code_pages(unsigned oem, unsigned ansi);

// True when AnsiToOem keeps every character of the zero-terminated ANSI text
// (each maps to an OEM byte that stands for the same character). A name
// that fails this reaches another name at DOS level: "\x8Akoda" (Skoda with
// a caron) becomes "Skoda", which may be some other file.
bool ansi_survives_oem(const char* ansi);

}  // namespace ptx::plat
