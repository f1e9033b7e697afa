// Read-ahead for one DOS handle, as a disk cache would keep it: one large
// read serves many small DOS reads. The buffer holds bytes the kernel has
// already passed; the kernel's offset is unread() bytes beyond the DOS
// position, and sync() puts it back before anything else moves it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>

namespace ptx::plat {

class ReadAhead {
public:
    static constexpr uint32_t kCapacity = 64 * 1024;  // holds any one DOS read whole
    static constexpr uint32_t kFirstWindow = 4 * 1024;

    // Reads count bytes at the DOS position, fewer only at the end of the
    // file. A failure returns -1 with errno set and consumes nothing.
    ssize_t read(int fd, void* dst, uint16_t count);

    // Moves the kernel's offset back to the DOS position and drops the
    // buffer. False (errno set) when the seek fails; nothing changes then.
    bool sync(int fd);

    // Takes back the last count bytes the latest read handed out: the next
    // read hands them out again. False (errno set) when that cannot be done.
    bool give_back(int fd, uint32_t count);

    // Bytes fetched but not yet handed out.
    uint32_t unread() const { return len_ - off_; }

    // Forget the contents (the descriptor was closed or moved elsewhere).
    // The memory is kept for the next file of the same handle.
    void drop() {
        len_ = off_ = 0;
        window_ = kFirstWindow;
    }

private:
    ssize_t read_direct(int fd, void* dst, uint16_t count);

    std::unique_ptr<uint8_t[]> buf_;
    uint32_t len_ = 0;                // valid bytes in buf_
    uint32_t off_ = 0;                // next byte to hand out
    uint32_t window_ = kFirstWindow;  // bytes the next fetch asks for, at least
};

}  // namespace ptx::plat
