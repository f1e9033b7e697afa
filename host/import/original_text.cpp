#include "import/original_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ptx::host {

namespace {

constexpr std::size_t kPiece = 1 << 16;

// The bytes the filter may write differently, drop or add.
inline bool blank(uint8_t b) { return b == '\t' || b == '\n' || b == '\r' || b == ' '; }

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
    std::size_t i = 0;
    while (i < n) {
        // Where the text is the file's bytes as they are (plain ASCII between
        // line ends), eight at a time.
        if (i + 8 <= n && at_ + 8 <= end_ && std::memcmp(t + i, piece_.data() + at_, 8) == 0) {
            std::memcpy(out + i, t + i, 8);
            i += 8;
            at_ += 8;
            continue;
        }
        const uint8_t b = t[i];
        if (b == 0 || blank(b)) {
            // Blanks and zeros are the same in both, but not one for one:
            // they pair with no byte of the file.
            out[i++] = b;
            continue;
        }
        for (;;) {
            if (at_ == end_ && !fill()) {
                failed_ = true;
                return i;
            }
            const uint8_t o = piece_[at_];
            if (o == b || view_[o] == b) break;
            if (o == 0 || blank(o) || blank(view_[o])) {
                ++at_;
                continue;
            }
            failed_ = true;
            return i;
        }
        out[i++] = piece_[at_++];
    }
    return n;
}

}  // namespace ptx::host
