// Which encoding a file's first bytes are in: UTF-8, Windows-1252, or one of
// the DOS code pages. No dictionary: each candidate page reads the bytes
// above 127 as characters, and the reading is judged by what text looks like
// in any language: letters stand among letters of the same script, in one
// case within a word; box drawing and blocks stand in runs or beside blanks;
// symbols do not stand inside words. A DOS file of code page 437 must never
// be moved off 437, so another page wins only by a clear margin, and a file
// without a byte above 127 is a 437 file.
#pragma once

#include <cstdint>
#include <span>

namespace ptx::host {

// How much of a file the guess reads.
inline constexpr std::size_t kGuessSample = 1 << 16;

struct CodePageGuess {
    uint16_t codePage = 437;  // a DOS code page, 1252, or kUtf8CodePage
    bool byteOrderMark = false;  // UTF-8 with its mark
    bool utf16 = false;          // a UTF-16 text (the filter cannot read it)
    uint16_t close = 0;          // a page that read the bytes about as well as 437, when it stayed 437
    bool operator==(const CodePageGuess&) const = default;
};

// sample: the file's first bytes; complete: the sample is the whole file.
CodePageGuess guess_code_page(std::span<const uint8_t> sample, bool complete);

}  // namespace ptx::host
