#include "import/original_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ptx::host {

namespace {

// The file bytes the kernels take in their widest step: fewer left, and the
// next piece is read before the pairing goes on, so that it keeps its stride
// across pieces.
constexpr std::size_t kAhead = 128;

// How much text the pairing along the file's bytes is given before it is
// weighed, and how many bytes of text it takes, at the least, for each step
// by every rule, to pay. Each such step costs about as much as closing up
// and pairing 200 bytes; where the text changes the blanks the filter keeps
// in every line (spaces to tabs, line ends to spaces), it needs one a line.
constexpr uint64_t kWeighedAfter = 1 << 16;
constexpr uint64_t kTextForEachParting = 192;

}  // namespace

OriginalText::OriginalText(std::string path, const ByteTable& view, std::size_t piece,
                           bool lineFeedsAsCrLf)
    : path_(std::move(path)),
      view_(view),
      kernel_(pairing_kernel()),
      along_(kernel_.pairAlong != nullptr),
      pairAlong_(lineFeedsAsCrLf ? kernel_.pairAlongReturns : kernel_.pairAlong),
      alongCloseUp_(lineFeedsAsCrLf ? nullptr : kernel_.closeUpLineFeeds),
      piece_(piece),
      file_(std::make_unique_for_overwrite<uint8_t[]>(kAhead + piece + 64)) {}

// Keeps the bytes not yet paired (fewer than kAhead) and adds the next piece
// that has any left once closed up. A piece is read right behind them and
// closed up where it lies: one buffer, which stays in the cache. Paired
// along, the file loses only its line feeds, or none where the text has a
// carriage return for each.
bool OriginalText::read_more() {
    std::memmove(file_.get(), file_.get() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    for (;;) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        ssize_t n;
        do {
            n = ::pread(fd, file_.get() + end_, piece_, static_cast<off_t>(offset_));
        } while (n < 0 && errno == EINTR);
        ::close(fd);
        if (n <= 0) break;
        offset_ += static_cast<uint64_t>(n);
        const CloseUp closeUp = along_ ? alongCloseUp_ : kernel_.closeUp;
        const std::size_t kept =
            closeUp == nullptr
                ? static_cast<std::size_t>(n)
                : closeUp(file_.get() + end_, static_cast<std::size_t>(n), file_.get() + end_);
        end_ += kept;
        if (kept > 0) {
            drained_ = false;
            return true;
        }
    }
    drained_ = true;
    return false;
}

// Once it is seen not to pay, the bytes read are closed up for good, and
// the rest of the file with them.
void OriginalText::weigh_along(std::size_t text, std::size_t parted) {
    alongText_ += text;
    alongParted_ += parted;
    if (alongText_ < kWeighedAfter) return;
    if (alongParted_ * kTextForEachParting > alongText_) {
        end_ = at_ + kernel_.closeUp(file_.get() + at_, end_ - at_, file_.get() + at_);
        along_ = false;
    }
    // Weighed again over the next stretch: the text may change its ways.
    alongText_ = alongParted_ = 0;
}

std::size_t OriginalText::pair(std::span<const uint8_t> text, uint8_t* out) {
    if (failed_) return 0;
    const uint8_t* t = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        if (end_ - at_ < kAhead && !drained_) read_more();
        const PairingProgress p = (along_ ? pairAlong_ : kernel_.pair)(
            t + i, n - i, file_.get() + at_, end_ - at_, view_, out + i);
        i += p.text;
        at_ += p.file;
        if (along_) weigh_along(p.text, p.parted);
        if (i == n) return n;
        if (at_ < end_) {
            // A byte of the file the table makes a blank: the filter may
            // have taken it for one.
            if (pairs_with_nothing(view_[file_[at_]])) {
                ++at_;
                continue;
            }
            break;
        }
        // The text goes on past what was read: read again, even when a
        // read ahead found nothing (a disk that was away may be back).
        if (!read_more()) break;
    }
    failed_ = true;
    return i;
}

}  // namespace ptx::host
