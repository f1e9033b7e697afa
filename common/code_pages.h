// The single-byte code pages plaintx knows, and the OEM/ANSI pairs a system
// converts between: the module's platform converts with a pair, the host
// turns either page into Unicode. The tables are generated
// (tools/gen_code_pages.py); this header is their one way in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ptx::cp {

// One code page: each byte's UTF-16 code point. A byte an OEM page leaves
// undefined is U+FFFD; one an ANSI page leaves undefined is what the
// system's own table reads it as, the C1 control of the same number or a
// private-use code point.
struct CodePage {
    uint16_t number;
    bool oem;                    // a DOS (OEM) page, else a Windows (ANSI) one
    const uint16_t* to_unicode;  // 256 entries
};

// A system's OEM and ANSI code pages and its conversions between them, each
// 256 bytes: a character the other page has maps to it exactly, any other to
// its best fit ('?' where nothing fits). Every table leaves ASCII unchanged.
//
// (1252, 1252) is the identity pair: both tables map each byte to itself, so
// a file already in Windows-1252 passes through OemToAnsi unchanged.
struct OemAnsiPair {
    uint16_t oem;
    uint16_t ansi;
    const uint16_t* oem_to_unicode;
    const uint16_t* ansi_to_unicode;
    const uint8_t* oem_to_ansi;
    const uint8_t* ansi_to_oem;
};

// Every page, OEM ones first; every pair, one per OEM page with the ANSI page
// a system with that OEM page uses (850, 860, 861, 863, 865 and 437 -> 1252;
// 852 -> 1250; 855, 866 -> 1251; 737, 869 -> 1253; 857 -> 1254; 862 -> 1255;
// 775 -> 1257), then the identity pair.
std::span<const CodePage> code_pages();
std::span<const OemAnsiPair> oem_ansi_pairs();

// nullptr when plaintx does not carry that page or pair.
const CodePage* find_code_page(unsigned number);
const OemAnsiPair* find_oem_ansi_pair(unsigned oem, unsigned ansi);

// The pair with that OEM page (not the identity pair), or nullptr.
const OemAnsiPair* oem_ansi_pair_for(unsigned oem);

// 437 and 1252: the conversion the module makes unless a host sets another.
const OemAnsiPair& default_oem_ansi_pair();

// The default pair's tables by their own names.
extern const uint8_t kOemToAnsi[256];       // 437 -> 1252
extern const uint8_t kAnsiToOem[256];       // 1252 -> 437
extern const uint16_t kAnsiToUnicode[256];  // 1252 -> UTF-16
extern const uint16_t kOemToUnicode[256];   // 437 -> UTF-16

// The generated lists behind code_pages() and oem_ansi_pairs().
extern const CodePage kCodePages[];
extern const std::size_t kCodePageCount;
extern const OemAnsiPair kOemAnsiPairs[];
extern const std::size_t kOemAnsiPairCount;

}  // namespace ptx::cp
