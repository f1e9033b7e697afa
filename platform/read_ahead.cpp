// Read-ahead. The fast path (the request lies in the buffer) is one memcpy.
#include "read_ahead.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "syscalls.h"

namespace ptx::plat {

ssize_t ReadAhead::read(int fd, void* dst, uint16_t count) {
    const uint32_t avail = len_ - off_;
    if (count <= avail) {
        std::memcpy(dst, buf_.get() + off_, count);
        off_ += count;
        return count;
    }
    if (!have_buffer()) return read_direct(fd, dst, count);  // slower, but still right
    if (!fetch(fd, count)) return -1;
    const uint32_t give = len_ < count ? len_ : count;
    std::memcpy(dst, buf_.get(), give);
    off_ = give;
    return give;
}

ssize_t ReadAhead::peek(int fd, uint16_t count, const uint8_t** data) {
    if (len_ - off_ < count) {
        if (!have_buffer()) return kNoBuffer;
        if (!fetch(fd, count)) return -1;
    }
    *data = buf_.get() + off_;
    const uint32_t avail = len_ - off_;
    return avail < count ? avail : count;
}

bool ReadAhead::have_buffer() {
    if (buf_) return true;
    try {
        buf_ = std::make_unique_for_overwrite<uint8_t[]>(kCapacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ReadAhead::fetch(int fd, uint16_t count) {
    // Keep the unread bytes and fetch behind them. A DOS read of a file
    // delivers fewer bytes than asked only at the end of the file: the size
    // of each block decides how the text is judged and converted, so a
    // short read(2) is followed by another. Until the fetch completes the
    // buffer still describes the file exactly, so a failure consumes
    // nothing: the bytes at hand stay buffered for the retry and the fault
    // reaches the caller whole, as a failed sector read did.
    const uint32_t avail = len_ - off_;
    std::memmove(buf_.get(), buf_.get() + off_, avail);
    len_ = avail;
    off_ = 0;
    // The window grows while the reads go on in order, as a disk cache's
    // would: a file opened for one block (a diskette's file, reopened for
    // every read) costs a few KiB, a long sequential read 64 KiB a call.
    const uint32_t target = count > window_ ? count : window_;
    if (window_ < kCapacity) window_ *= 2;
    while (len_ < count) {
        const size_t want = target - len_;
        const ssize_t n = sys().read(fd, buf_.get() + len_, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;  // end of file
        len_ += static_cast<uint32_t>(n);
    }
    return true;
}

ssize_t ReadAhead::read_direct(int fd, void* dst, uint16_t count) {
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
    const uint32_t behind = len_ - off_;
    if (behind != 0 && sys().lseek(fd, -static_cast<off_t>(behind), SEEK_CUR) < 0) return false;
    drop();
    return true;
}

}  // namespace ptx::plat
