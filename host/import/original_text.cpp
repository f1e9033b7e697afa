#include "import/original_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace ptx::host {

namespace {

constexpr std::size_t kPiece = 1 << 16;

// The bytes the filter may write differently, drop or add.
inline bool blank(uint8_t b) { return b == '\t' || b == '\n' || b == '\r' || b == ' '; }

// How many of the first bytes of two 8-byte words, as loaded from memory,
// are equal: 8 when all are.
inline std::size_t firstDifference(uint64_t x, uint64_t y) {
    const uint64_t d = x ^ y;
    if (d == 0) return 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<std::size_t>(__builtin_clzll(d) >> 3);
#else
    return static_cast<std::size_t>(__builtin_ctzll(d) >> 3);
#endif
}

}  // namespace

OriginalText::OriginalText(std::string path, const ByteTable& view)
    : path_(std::move(path)), view_(view), piece_(kPiece) {}

bool OriginalText::fill() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n;
    do {
        n = ::pread(fd, piece_.data(), piece_.size(), static_cast<off_t>(offset_));
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return false;
    offset_ += static_cast<uint64_t>(n);
    at_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
}

std::size_t OriginalText::pair(std::span<const uint8_t> text, uint8_t* out) {
    if (failed_) return 0;
    const uint8_t* t = text.data();
    const std::size_t n = text.size();
    // The piece's position in locals: the stores through out could be to any
    // byte, members included, so the compiler would reload members after
    // each of them.
    const uint8_t* const piece = piece_.data();
    std::size_t at = at_;
    std::size_t end = end_;
    std::size_t i = 0;
    while (i < n) {
        // Where the text is the file's bytes as they are (plain ASCII between
        // line ends), eight at a time: the equal bytes before the first that
        // differs pair one for one, and only that one takes the look below.
        if (i + 8 <= n && at + 8 <= end) {
            uint64_t x, y;
            std::memcpy(&x, t + i, 8);
            std::memcpy(&y, piece + at, 8);
            std::memcpy(out + i, t + i, 8);  // the bytes past the equal ones are written again below
            const std::size_t same = firstDifference(x, y);
            i += same;
            at += same;
            if (same == 8) continue;
        }
        const uint8_t b = t[i];
        if (b == 0 || blank(b)) {
            // Blanks and zeros are the same in both, but not one for one:
            // they pair with no byte of the file.
            out[i++] = b;
            continue;
        }
        for (;;) {
            if (at == end) {
                at_ = at;
                if (!fill()) {
                    failed_ = true;
                    return i;
                }
                at = at_;
                end = end_;
            }
            const uint8_t o = piece[at];
            if (o == b || view_[o] == b) break;
            if (o == 0 || blank(o) || blank(view_[o])) {
                ++at;
                continue;
            }
            at_ = at;
            failed_ = true;
            return i;
        }
        out[i++] = piece[at++];
    }
    at_ = at;
    return n;
}

}  // namespace ptx::host
