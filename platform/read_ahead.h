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

    // Makes count bytes at the DOS position (fewer only at the end of the
    // file) readable at *data without handing them out; consume() then
    // hands out as many as were used. -1 (errno set) consumes nothing;
    // kNoBuffer when no memory for the buffer could be had (read() still
    // works then).
    static constexpr ssize_t kNoBuffer = -2;
    ssize_t peek(int fd, uint16_t count, const uint8_t** data);
    void consume(uint32_t count) { off_ += count; }

    // Moves the kernel's offset back to the DOS position and drops the
    // buffer. False (errno set) when the seek fails; nothing changes then.
    bool sync(int fd);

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
    bool have_buffer();
    bool fetch(int fd, uint16_t count);  // buffer held: at least count bytes unread, or the end

    std::unique_ptr<uint8_t[]> buf_;
    uint32_t len_ = 0;                // valid bytes in buf_
    uint32_t off_ = 0;                // next byte to hand out
    uint32_t window_ = kFirstWindow;  // bytes the next fetch asks for, at least
};

}  // namespace ptx::plat
