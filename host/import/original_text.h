// The file's own bytes behind the filter's text. The filter changes only
// carriage returns, line feeds, spaces and tabs (and a zero byte stays a
// zero byte); every other byte of the file reaches its text in order,
// converted by the module's OEM -> ANSI table, or as it was after a zero
// byte in its block. Reading the file alongside the tokens (its own reads,
// a piece at a time, constant memory) therefore tells the byte behind every
// other byte of the text.
//
// A byte that does not pair (the file changed, or a table that sends a
// letter to a blank) ends the pairing for the rest of the import: the
// writers then use the filter's ANSI forms, never a wrong character.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "encoding/code_page_lookup.h"
#include "import/pairing_kernels.h"

namespace ptx::host {

class OriginalText {
public:
    // Large enough that opening the file for each piece costs little beside
    // reading it, small enough that the piece stays in the cache while it
    // is paired.
    static constexpr std::size_t kPiece = 1 << 18;

    // path: the file as the host opens it; view: the module's OEM -> ANSI
    // table; piece: how many bytes of the file to read at a time. The file
    // is opened for each piece, so that a diskette may be changed between
    // reads as the filter allows. The pairing kernel in use now pairs the
    // whole file. lineFeedsAsCrLf: the filter reads the file through the
    // view that makes each lone line feed CR LF.
    OriginalText(std::string path, const ByteTable& view, std::size_t piece = kPiece,
                 bool lineFeedsAsCrLf = false);

    // Writes into out[0, k) the file's byte behind text[0, k) and returns k:
    // text.size(), or fewer once a byte did not pair.
    std::size_t pair(std::span<const uint8_t> text, uint8_t* out);

    bool paired_all() const { return !failed_; }

private:
    bool read_more();
    void weigh_along(std::size_t text, std::size_t parted);

    std::string path_;
    ByteTable view_;
    const PairingKernel& kernel_;
    // Whether the kernel pairs along the file's bytes with their blanks
    // (which the file then keeps but for its line feeds, or all of them
    // where alongCloseUp_ is none), by which of its pairings, and the text and
    // the steps that took every rule so far, to tell whether it pays.
    bool along_;
    PairAlong pairAlong_;
    CloseUp alongCloseUp_;
    uint64_t alongText_ = 0, alongParted_ = 0;
    std::size_t piece_;
    // Not cleared when made: an import of a small file touches only the
    // pages it reads into.
    std::unique_ptr<uint8_t[]>
        file_;              // the file's bytes still to pair, closed up (pairing_kernels.h)
    std::size_t at_ = 0;    // the next byte of file_ not yet behind the text
    std::size_t end_ = 0;   // the bytes of file_ read
    uint64_t offset_ = 0;   // where the next piece starts in the file
    bool drained_ = false;  // the last read found no more
    bool failed_ = false;
};

}  // namespace ptx::host
