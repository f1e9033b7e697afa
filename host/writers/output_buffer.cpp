/*
 * Collects output in one block and hands it on when full or flushed. After a failed write to the
 * descriptor, later bytes are discarded but still counted, and flush() reports false from then on.
 */
#include "writers/output_buffer.h"

#include <unistd.h>

#include <cerrno>

namespace ptx::host {

OutputBuffer::OutputBuffer(int fd, std::size_t capacity)
    : fd_(fd), buf_(std::make_unique<char[]>(capacity)), capacity_(capacity) {}

OutputBuffer::OutputBuffer(std::string* target, std::size_t capacity)
    : target_(target), buf_(std::make_unique<char[]>(capacity)), capacity_(capacity) {}

void OutputBuffer::drain() {
    if (len_ == 0) return;
    if (target_ != nullptr) {
        target_->append(buf_.get(), len_);
    } else if (error_ == 0) {
        const char* p = buf_.get();
        std::size_t left = len_;
        while (left > 0) {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped.
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    flushed_ += len_;
    len_ = 0;
}

void OutputBuffer::write_slow(std::string_view s) {
    while (!s.empty()) {
        if (len_ == capacity_) drain();
        const std::size_t n = std::min(s.size(), capacity_ - len_);
        s.copy(buf_.get() + len_, n);
        len_ += n;
        s.remove_prefix(n);
    }
}

char* OutputBuffer::claim_slow(std::size_t n) {
    // Earlier bytes must leave first, to keep the order and to free the whole buffer for the
    // claim.
    drain();
    if (n <= capacity_) return buf_.get();
    if (n > spillSize_) {
        spill_ = std::make_unique_for_overwrite<char[]>(n);
        spillSize_ = n;
    }
    spilled_ = true;
    return spill_.get();
}

void OutputBuffer::commit_spill(std::size_t n) {
    spilled_ = false;
    // Copies the spilled bytes through the buffer in pieces of at most its capacity; spill_ is
    // kept for later claims.
    write_slow(std::string_view(spill_.get(), n));
}

bool OutputBuffer::flush() {
    drain();
    return error_ == 0;
}

}  // namespace ptx::host
