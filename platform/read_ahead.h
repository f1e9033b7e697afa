// Read-ahead for one DOS handle, as a disk cache would keep it: one large
// read serves many small DOS reads. The buffer holds bytes the kernel has
// already passed; the kernel's offset is behind() bytes beyond the DOS
// position, and sync() puts it back before anything else moves it.
//
// A handle allowed to may read ahead on a thread (read_thread.h): its
// small reads are then served from the reader's chunks, and halt() (which
// sync() and drop() also do) stops the reader before anything else is
// done with the handle.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "lf_place.h"
#include "read_thread.h"

namespace ptx::plat {

class ReadAhead {
public:
    static constexpr uint32_t kCapacity = 64 * 1024;  // holds any one DOS read whole
    static constexpr uint32_t kFirstWindow = 4 * 1024;

    // Reads count bytes at the DOS position, fewer only at the end of the
    // file. A failure returns -1 with errno set and consumes nothing. On a
    // reader of the line-end view's bytes, kHandedBack when the reader
    // stopped at the end of the file before count: nothing consumed, and
    // the view reads on directly.
    static constexpr ssize_t kHandedBack = -3;
    ssize_t read(int fd, void* dst, uint16_t count) {
        if (count <= win_.len - win_.off) {  // the fast path: one copy
            std::memcpy(dst, win_.data + win_.off, count);
            win_.off += count;
            return count;
        }
        return read_more(fd, dst, count);
    }

    // Makes count bytes at the DOS position (fewer only at the end of the
    // file) readable at *data without handing them out; consume() then
    // hands out as many as were used. -1 (errno set) consumes nothing;
    // kNoBuffer when no memory for the buffer could be had (read() still
    // works then). Never on a reader.
    static constexpr ssize_t kNoBuffer = -2;
    ssize_t peek(int fd, uint16_t count, const uint8_t** data);
    void consume(uint32_t count) { win_.off += count; }

    // Moves the kernel's offset back to the DOS position and drops the
    // buffer. False (errno set) when the seek fails; nothing changes then.
    bool sync(int fd);

    // Bytes in the buffer not yet handed out (not on a reader).
    uint32_t unread() const { return win_.len - win_.off; }

    // How far the kernel's offset lies beyond the DOS position (not on a
    // reader): what the buffer holds, and what a stopped reader read that
    // the buffer could not take.
    uint64_t behind() const { return unread() + skipped_; }

    // Forget the contents (the descriptor was closed or moved elsewhere).
    // The memory is kept for the next file of the same handle.
    void drop();

    // Whether the handle may read on a thread: set when it is opened.
    void allow_thread(bool allowed) { allowThread_ = allowed; }
    // A reader runs.
    bool on_thread() const { return reader_ != nullptr; }
    // A reader would start at a read now: allowed, and nothing read ahead.
    bool may_start_thread() const { return allowThread_ && !reader_ && !spent_ && behind() == 0; }
    // Starts a reader at the descriptor's offset: of the file's bytes, or of
    // the view's from *viewAt, which it keeps up to date when it stops. Without
    // memory or a thread the reads go on directly.
    void start_thread(int fd, LfPlace* viewAt);
    // Stops the reader, if one runs: the DOS position (and the view's place)
    // are then exact, behind() true.
    void halt() {
        if (reader_) stop_thread(false);
    }

    ReadAhead();
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

private:
    ssize_t read_more(int fd, void* dst, uint16_t count);
    ssize_t read_direct(int fd, void* dst, uint16_t count);
    bool have_buffer();
    bool fetch(int fd, uint16_t count);  // buffer held: at least count bytes unread, or the end
    bool unskip(int fd);                 // the kernel's offset back to the end of the buffer
    void stop_thread(bool keep);         // keep: the bytes read ahead go into the buffer if they fit

    std::unique_ptr<uint8_t[]> buf_;
    ReadWindow win_;                  // over buf_, or over the reader's chunk in hand
    uint32_t window_ = kFirstWindow;  // bytes the next fetch asks for, at least
    uint64_t skipped_ = 0;            // read by a stopped reader beyond the buffer, not held
    bool allowThread_ = false;
    bool spent_ = false;  // a reader met the end of the file; none again before a seek
    std::unique_ptr<ReaderThread> reader_;
    LfPlace* viewAt_ = nullptr;  // the view's place the reader keeps up to date
};

}  // namespace ptx::plat
