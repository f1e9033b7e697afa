// The reads of one handle on a thread of their own, for a large file read
// from start to end while processors stand idle: the thread makes the
// read(2) calls (and, for a handle read through the line-end view, the
// expansion of its lone LFs) into a small ring of chunks, and the DOS reads
// of the handle only copy from memory. The host decides when (files it
// imports that are large enough, idle processors, no prompt for disks) and
// says so with ptxplat_set_read_thread; a handle opened for reading while it
// is on may start a reader at any read that finds nothing read ahead.
//
// The reader stops at the end of the file and at a failed read; what came
// before is handed out, and the DOS read that reaches the stop is answered
// as a direct read would be (the read-ahead takes over from there). Any
// other operation on the handle first stops the reader (halt), which says
// where the DOS position stands and how far the descriptor's offset lies
// beyond it. The reader's system calls go through the one table
// (syscalls.h); a test that changes the table does so while no reader runs.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "lf_place.h"

namespace ptx::plat {

struct LfExpander;

// Whether handles opened for reading from now on may read on a thread.
void set_read_thread(bool on);
bool read_thread_on();

// The bytes the next small reads of a handle are copied from: the
// read-ahead's buffer, or the reader's chunk in hand.
struct ReadWindow {
    const uint8_t* data = nullptr;
    uint32_t len = 0;  // valid bytes at data
    uint32_t off = 0;  // next byte to hand out
};

class ReaderThread {
public:
    // File bytes a chunk holds: the file's own, and for the view half as
    // many (their view may be twice as long). Two chunks hold any DOS read.
    static constexpr uint32_t kChunkBytes = 64 * 1024;
    static constexpr uint32_t kViewChunkBytes = 32 * 1024;
    // The ring: the consumer wakes the reader once half of it is free, so
    // the larger it is the fewer the wake-ups the import's thread pays for.
    static constexpr uint32_t kChunks = 8;

    // Starts reading fd from its offset: the file's bytes, or with view (the
    // place at that offset) the line-end view's. Null when no memory or no
    // thread could be had.
    static std::unique_ptr<ReaderThread> start(int fd, const LfPlace* view);
    ~ReaderThread();  // stops the thread, as halt does
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    // Copies count bytes from w on into dst, past w into the next chunks
    // as needed, w then standing after them; waits for the reader. When the
    // reader stopped before count bytes: kStopped, nothing consumed, and
    // *error the errno of the read that failed (0 at the end of the file).
    static constexpr ssize_t kStopped = -1;
    ssize_t take(ReadWindow& w, void* dst, uint16_t count, int* error);

    struct Halted {
        LfPlace at;            // with a view, the place of the next byte to hand out
        uint64_t ahead = 0;    // bytes the descriptor's offset lies beyond the DOS position
        bool copied = false;   // those file bytes are in the buffer given to halt
    };
    // Stops the thread and waits for it. The file bytes read beyond w go
    // into buf when they fit in room.
    Halted halt(const ReadWindow& w, uint8_t* buf, uint32_t room);

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> raw;   // the file's bytes
        std::unique_ptr<uint8_t[]> view;  // with a view: their view, with the LF owed before them
        uint32_t rawLen = 0;
        uint32_t len = 0;  // bytes to hand out
        LfPlace start;     // place of the first file byte (raw counts from the reader's start without a view)
        int error = 0;     // the read after these bytes failed with this errno
        bool end = false;  // the file ended after these bytes
        const uint8_t* data() const { return view ? view.get() : raw.get(); }
        bool last() const { return error != 0 || end; }
    };

    ReaderThread(int fd, const LfPlace* view);
    void run();
    void fill(Chunk& c);
    const Chunk& wait_filled(uint64_t index);
    void release_before(uint64_t index);
    void stop();
    Chunk& chunk(uint64_t index) { return chunks_[index % kChunks]; }

    const int fd_;
    const bool viewed_;
    const uint32_t chunkBytes_;
    const LfExpander* const expander_;
    const LfPlace origin_;
    std::array<Chunk, kChunks> chunks_;

    // The reader's own.
    LfPlace next_;          // place of the next chunk
    uint64_t rawRead_ = 0;  // file bytes read (the consumer looks only after the join)

    // The consumer's own.
    uint64_t taken_ = 0;  // chunks taken; the last is in hand

    std::mutex m_;
    std::condition_variable space_, data_;
    uint64_t filled_ = 0;    // chunks the reader has made
    uint64_t released_ = 0;  // chunks given back to the reader
    bool stop_ = false;
    bool readerWaits_ = false;
    bool consumerWaits_ = false;
    std::atomic<bool> stopping_{false};  // looked at between the reads of a chunk

    std::thread thread_;
};

}  // namespace ptx::plat
