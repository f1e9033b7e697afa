// The file's lines as the filter reads them: a line ends at a CR, and the LF
// of CR LF belongs to the line end. A lone LF is no line end to the filter
// and stays inside the line. Fed in pieces of any size; a line's bytes are
// kept only up to a bound, so that a file that is one long line costs no
// more memory than any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ptx::host {

struct RawLine {
    std::string shown;       // the line's first bytes (at most the splitter's bound)
    uint64_t length = 0;     // all of its bytes
    uint64_t textBytes = 0;  // bytes a document carries one for one: all but CR, LF, space, tab and zero
    uint64_t trailingZeros = 0;  // zero bytes after its last text byte
    bool trailingBlank = false;  // a space or tab after its last text byte
    bool ended = false;      // it ends in a CR; the file's last line may not
};

// The bytes a document carries one for one, in the same order as the file.
inline bool is_text_byte(uint8_t b) { return b != 13 && b != 10 && b != 32 && b != 9 && b != 0; }

class RawLineSplitter {
public:
    explicit RawLineSplitter(std::size_t shownBound) : bound_(shownBound) {}
    void feed(std::span<const uint8_t> bytes, std::vector<RawLine>* out);
    // The last line, when the file does not end in a line end.
    void finish(std::vector<RawLine>* out);

private:
    std::size_t bound_;
    RawLine line_;
    bool afterCr_ = false;
};

}  // namespace ptx::host
