// Read-ahead. The fast path (the request lies in the buffer, or in the
// reader's chunk in hand) is one memcpy, inline in the header.
#include "read_ahead.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "syscalls.h"

namespace ptx::plat {

ReadAhead::ReadAhead() = default;

ReadAhead::~ReadAhead() = default;  // a reader stops with its handle's read-ahead

ssize_t ReadAhead::read_more(int fd, void* dst, uint16_t count) {
    if (!reader_ && may_start_thread()) start_thread(fd, nullptr);
    if (reader_) {
        int error = 0;
        const ssize_t n = reader_->take(win_, dst, count, &error);
        if (n >= 0) return n;
        // The reader stopped short of count: from here the reads are direct,
        // with what it read before the stop in the buffer. A failed read is
        // this read's failure, as if made now; after the end of the file the
        // direct read asks once more, and sees what a growing file gained.
        const bool viewed = viewAt_ != nullptr;
        stop_thread(true);
        if (error != 0) {
            errno = error;
            return -1;
        }
        spent_ = true;
        if (viewed) return kHandedBack;
    }
    const uint32_t avail = win_.len - win_.off;
    if (count <= avail) return read(fd, dst, count);
    if (!have_buffer()) return read_direct(fd, dst, count);  // slower, but still right
    if (!fetch(fd, count)) return -1;
    const uint32_t give = win_.len < count ? win_.len : count;
    std::memcpy(dst, buf_.get(), give);
    win_.off = give;
    return give;
}

ssize_t ReadAhead::peek(int fd, uint16_t count, const uint8_t** data) {
    if (win_.len - win_.off < count) {
        if (!have_buffer()) return kNoBuffer;
        if (!fetch(fd, count)) return -1;
    }
    *data = win_.data + win_.off;
    const uint32_t avail = win_.len - win_.off;
    return avail < count ? avail : count;
}

bool ReadAhead::have_buffer() {
    if (buf_) return true;
    try {
        buf_ = std::make_unique_for_overwrite<uint8_t[]>(kCapacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    win_ = ReadWindow{buf_.get(), 0, 0};
    return true;
}

bool ReadAhead::unskip(int fd) {
    if (skipped_ == 0) return true;
    if (sys().lseek(fd, -static_cast<off_t>(skipped_), SEEK_CUR) < 0) return false;
    skipped_ = 0;
    return true;
}

bool ReadAhead::fetch(int fd, uint16_t count) {
    if (!unskip(fd)) return false;
    // Keep the unread bytes and fetch behind them. A DOS read of a file
    // delivers fewer bytes than asked only at the end of the file: the size
    // of each block decides how the text is judged and converted, so a
    // short read(2) is followed by another. Until the fetch completes the
    // buffer still describes the file exactly, so a failure consumes
    // nothing: the bytes at hand stay buffered for the retry and the fault
    // reaches the caller whole, as a failed sector read did.
    const uint32_t avail = win_.len - win_.off;
    std::memmove(buf_.get(), buf_.get() + win_.off, avail);
    win_ = ReadWindow{buf_.get(), avail, 0};
    // The window grows while the reads go on in order, as a disk cache's
    // would: a file opened for one block (a diskette's file, reopened for
    // every read) costs a few KiB, a long sequential read 64 KiB a call.
    const uint32_t target = count > window_ ? count : window_;
    if (window_ < kCapacity) window_ *= 2;
    while (win_.len < count) {
        const size_t want = target - win_.len;
        const ssize_t n = sys().read(fd, buf_.get() + win_.len, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;  // end of file
        win_.len += static_cast<uint32_t>(n);
    }
    return true;
}

ssize_t ReadAhead::read_direct(int fd, void* dst, uint16_t count) {
    if (!unskip(fd)) return -1;
    auto* const out = static_cast<uint8_t*>(dst);
    uint16_t got = 0;
    while (got < count) {
        const ssize_t n = sys().read(fd, out + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Put back what this call took, so the failure consumes nothing.
            const int err = errno;
            if (got != 0) sys().lseek(fd, -static_cast<off_t>(got), SEEK_CUR);
            errno = err;
            return -1;
        }
        if (n == 0) break;
        got = static_cast<uint16_t>(got + n);
    }
    return got;
}

bool ReadAhead::sync(int fd) {
    halt();
    const uint64_t back = behind();
    if (back != 0 && sys().lseek(fd, -static_cast<off_t>(back), SEEK_CUR) < 0) return false;
    drop();
    return true;
}

void ReadAhead::drop() {
    halt();
    win_ = ReadWindow{buf_.get(), 0, 0};
    skipped_ = 0;
    window_ = kFirstWindow;
    spent_ = false;
}

void ReadAhead::start_thread(int fd, LfPlace* viewAt) {
    reader_ = ReaderThread::start(fd, viewAt);
    if (!reader_) {
        allowThread_ = false;  // no memory or no thread: this handle reads directly
        return;
    }
    viewAt_ = viewAt;
    win_ = ReadWindow{};
}

void ReadAhead::stop_thread(bool keep) {
    const ReadWindow inHand = win_;  // before have_buffer() sets the window over the buffer
    const bool room = keep && have_buffer();
    const ReaderThread::Halted h = reader_->halt(inHand, room ? buf_.get() : nullptr, room ? kCapacity : 0);
    reader_.reset();
    if (viewAt_ != nullptr) *viewAt_ = h.at;
    viewAt_ = nullptr;
    win_ = ReadWindow{buf_.get(), h.copied ? static_cast<uint32_t>(h.ahead) : 0, 0};
    skipped_ = h.copied ? 0 : h.ahead;
    // The reads went on in order: a direct fetch from here asks for as much.
    window_ = kCapacity;
}

}  // namespace ptx::plat
