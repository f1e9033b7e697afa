// OEM (code page 437) <-> ANSI (code page 1252) conversion, and the tables
// the host needs to turn ANSI text into Unicode.
#pragma once

#include <cstdint>

// Zero-terminated conversions; src and dst may be the same buffer. Each stops
// at the first zero byte of src, which is copied.
void OemToAnsi(const char* src, char* dst);
void AnsiToOem(const char* src, char* dst);

namespace ptx::plat {
extern const uint8_t kOemToAnsi[256];   // generated from oem437_to_ansi1252.tsv
extern const uint8_t kAnsiToOem[256];   // generated from ansi1252_to_oem437.tsv
extern const uint16_t kAnsiToUnicode[256];  // code page 1252 -> UTF-16 (generated)
extern const uint16_t kOemToUnicode[256];   // code page 437 -> UTF-16 (generated)

// True when AnsiToOem keeps every character of the zero-terminated ANSI text
// (each maps to an OEM byte that stands for the same character). A name
// that fails this reaches another name at DOS level: "\x8Akoda" (Skoda with
// a caron) becomes "Skoda", which may be some other file.
bool ansi_survives_oem(const char* ansi);
}  // namespace ptx::plat
