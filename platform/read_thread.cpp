// The reader thread and its ring of chunks.
#include "read_thread.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "lf_expanders.h"
#include "syscalls.h"

namespace ptx::plat {
namespace {

constexpr uint8_t kLf = 0x0A;

std::atomic<bool> g_on{false};

}  // namespace

void set_read_thread(bool on) { g_on.store(on, std::memory_order_relaxed); }

bool read_thread_on() { return g_on.load(std::memory_order_relaxed); }

ReaderThread::ReaderThread(int fd, const LfPlace* view)
    : fd_(fd),
      viewed_(view != nullptr),
      chunkBytes_(view != nullptr ? kViewChunkBytes : kChunkBytes),
      // The reader expands with the expander in use when it starts, so that
      // a test switching expanders between reads never races with it.
      expander_(view != nullptr ? &active_lf_expander() : nullptr),
      origin_(view != nullptr ? *view : LfPlace{}),
      next_(origin_) {}

std::unique_ptr<ReaderThread> ReaderThread::start(int fd, const LfPlace* view) {
    std::unique_ptr<ReaderThread> r;
    try {
        r.reset(new ReaderThread(fd, view));
        for (Chunk& c : r->chunks_) {
            c.raw = std::make_unique_for_overwrite<uint8_t[]>(r->chunkBytes_);
            // Each file byte makes one view byte or two, and an LF may be owed before them.
            if (view != nullptr) c.view = std::make_unique_for_overwrite<uint8_t[]>(2 * std::size_t{r->chunkBytes_} + 1);
        }
        r->thread_ = std::thread([p = r.get()] { p->run(); });
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::system_error&) {
        return nullptr;
    }
    return r;
}

ReaderThread::~ReaderThread() { stop(); }

void ReaderThread::stop() {
    if (!thread_.joinable()) return;
    stopping_.store(true, std::memory_order_relaxed);
    {
        const std::lock_guard lock(m_);
        stop_ = true;
    }
    space_.notify_one();
    thread_.join();
}

void ReaderThread::run() {
    for (uint64_t k = 0;; ++k) {
        {
            std::unique_lock lock(m_);
            if (k - released_ >= kChunks) {
                // The ring is full. Woken once half of it is free again, not
                // for every chunk: fewer wake-ups, each for more work.
                readerWaits_ = true;
                space_.wait(lock, [&] { return stop_ || k - released_ <= kChunks / 2; });
                readerWaits_ = false;
            }
            if (stop_) return;
        }
        Chunk& c = chunk(k);
        fill(c);
        bool wake = false;
        {
            const std::lock_guard lock(m_);
            filled_ = k + 1;
            wake = consumerWaits_;
        }
        if (wake) data_.notify_one();
        if (c.last()) return;
    }
}

void ReaderThread::fill(Chunk& c) {
    c.start = next_;
    c.rawLen = 0;
    c.error = 0;
    c.end = false;
    // A chunk is full unless the file ends or a read fails: a DOS read of
    // a file comes short only at its end, and the chunks stand for the file.
    while (c.rawLen < chunkBytes_ && !stopping_.load(std::memory_order_relaxed)) {
        const ssize_t n = sys().read(fd_, c.raw.get() + c.rawLen, chunkBytes_ - c.rawLen);
        if (n < 0) {
            if (errno == EINTR) continue;
            c.error = errno;
            break;
        }
        if (n == 0) {
            c.end = true;
            break;
        }
        c.rawLen += static_cast<uint32_t>(n);
        rawRead_ += static_cast<uint64_t>(n);
    }
    next_.raw += c.rawLen;
    if (!viewed_) {
        c.len = c.rawLen;
        return;
    }
    uint8_t* const out = c.view.get();
    uint32_t len = 0;
    if (next_.pendingLf) out[len++] = kLf;
    const LfExpanded e = expander_->expand(c.raw.get(), c.rawLen, out + len, 2 * std::size_t{c.rawLen}, next_.afterCr);
    len += static_cast<uint32_t>(e.written);
    c.len = len;
    next_.view += len;
    if (c.rawLen != 0) next_.afterCr = e.afterCr;
    next_.pendingLf = false;
}

const ReaderThread::Chunk& ReaderThread::wait_filled(uint64_t index) {
    std::unique_lock lock(m_);
    if (filled_ <= index) {
        consumerWaits_ = true;
        data_.wait(lock, [&] { return filled_ > index; });
        consumerWaits_ = false;
    }
    return chunk(index);
}

void ReaderThread::release_before(uint64_t index) {
    bool wake = false;
    {
        const std::lock_guard lock(m_);
        if (released_ >= index) return;
        released_ = index;
        wake = readerWaits_ && filled_ - released_ <= kChunks / 2;
    }
    if (wake) space_.notify_one();
}

ssize_t ReaderThread::take(ReadWindow& w, void* dst, uint16_t count, int* error) {
    // How far the bytes reach: the chunk in hand, then the next ones, up to
    // a chunk the reader stopped after.
    uint64_t have = w.len - w.off;
    uint64_t k = taken_;
    bool stopped = k > 0 && chunk(k - 1).last();
    while (have < count && !stopped) {
        const Chunk& c = wait_filled(k);
        have += c.len;
        stopped = c.last();
        ++k;
    }
    if (have < count) {
        *error = chunk(k - 1).error;
        return kStopped;
    }
    auto* const out = static_cast<uint8_t*>(dst);
    uint32_t got = w.len - w.off < count ? w.len - w.off : count;
    if (got != 0) std::memcpy(out, w.data + w.off, got);
    w.off += got;
    for (uint64_t j = taken_; j < k; ++j) {
        release_before(j);  // the chunk in hand is used up
        const Chunk& c = chunk(j);
        const uint32_t n = c.len < count - got ? c.len : count - got;
        std::memcpy(out + got, c.data(), n);
        got += n;
        w = ReadWindow{c.data(), c.len, n};
    }
    taken_ = k;
    return count;
}

ReaderThread::Halted ReaderThread::halt(const ReadWindow& w, uint8_t* buf, uint32_t room) {
    stop();
    // The reader has stopped: its chunks and counts are the consumer's to look at.
    Halted h;
    uint64_t j = 0;  // the chunk the DOS position lies in
    if (taken_ == 0) {
        h.at = origin_;
    } else {
        j = taken_ - 1;
        const Chunk& c = chunk(j);
        if (viewed_) {
            h.at = lf_place_after(c.start, c.raw.get(), c.rawLen, c.start.view + w.off);
        } else {
            h.at = c.start;
            h.at.raw += w.off;
        }
    }
    h.ahead = origin_.raw + rawRead_ - h.at.raw;
    if (h.ahead > room || (h.ahead != 0 && buf == nullptr)) return h;
    // The bytes from the DOS position on, chunk after chunk; the last may be
    // the one the reader was filling.
    uint64_t copied = 0;
    uint64_t pos = h.at.raw;
    while (copied < h.ahead) {
        const Chunk& c = chunk(j++);
        const uint64_t from = pos - c.start.raw;
        const uint64_t left = h.ahead - copied;
        const uint64_t n = c.rawLen - from < left ? c.rawLen - from : left;
        std::memcpy(buf + copied, c.raw.get() + from, n);
        copied += n;
        pos += n;
    }
    h.copied = true;
    return h;
}

}  // namespace ptx::plat
