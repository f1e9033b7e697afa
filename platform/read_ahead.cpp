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
    if (!buf_) {
        try {
            buf_ = std::make_unique_for_overwrite<uint8_t[]>(kCapacity);
        } catch (const std::bad_alloc&) {
            return read_direct(fd, dst, count);  // slower, but still right
        }
    }
    // Keep the unread bytes and fetch behind them. Until the fetch succeeds
    // the buffer still describes the file exactly, so a failure costs
    // nothing: the bytes already at hand are handed out (fewer than asked,
    // as at the end of a file), and the fault reaches the caller only when
    // it needs bytes that cannot be had.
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
            if (len_ == 0) return -1;
            break;
        }
        len_ += static_cast<uint32_t>(n);
        if (static_cast<size_t>(n) < want) break;  // end of file, or all a pipe had
    }
    const uint32_t give = len_ < count ? len_ : count;
    std::memcpy(dst, buf_.get(), give);
    off_ = give;
    return give;
}

ssize_t ReadAhead::read_direct(int fd, void* dst, uint16_t count) {
    for (;;) {
        const ssize_t n = sys().read(fd, dst, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool ReadAhead::sync(int fd) {
    const uint32_t behind = len_ - off_;
    if (behind != 0 && sys().lseek(fd, -static_cast<off_t>(behind), SEEK_CUR) < 0) return false;
    drop();
    return true;
}

}  // namespace ptx::plat
