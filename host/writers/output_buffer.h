// A large buffer in front of a file descriptor (or a string, for tests), so
// that the writers can emit text a byte at a time without a call per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ptx::host {

class OutputBuffer {
public:
    static constexpr std::size_t kDefaultCapacity = 1 << 18;

    explicit OutputBuffer(int fd, std::size_t capacity = kDefaultCapacity);
    explicit OutputBuffer(std::string* target, std::size_t capacity = kDefaultCapacity);
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer() = default;  // unflushed bytes are dropped: callers flush to commit

    void put(char c) {
        if (len_ == capacity_) drain();
        buf_[len_++] = c;
    }
    void write(std::string_view s) {
        if (s.size() <= capacity_ - len_) {
            s.copy(buf_.get() + len_, s.size());
            len_ += s.size();
        } else {
            write_slow(s);
        }
    }
    void write(const char* p, std::size_t n) { write(std::string_view(p, n)); }

    // Room for n bytes to be written in place; commit() then says how many
    // of them hold output. Nothing else may be written in between.
    char* claim(std::size_t n) {
        if (n <= capacity_ - len_) return buf_.get() + len_;
        return claim_slow(n);
    }
    void commit(std::size_t n) {
        if (spilled_) {
            commit_spill(n);
        } else {
            len_ += n;
        }
    }

    // Hands everything to the target. False once any write has failed.
    bool flush();
    int error() const { return error_; }  // errno of the first failure, 0 if none
    uint64_t bytes() const { return flushed_ + len_; }

private:
    void drain();
    void write_slow(std::string_view s);
    char* claim_slow(std::size_t n);
    void commit_spill(std::size_t n);

    int fd_ = -1;
    std::string* target_ = nullptr;
    std::unique_ptr<char[]> buf_;
    std::size_t capacity_;
    std::size_t len_ = 0;
    uint64_t flushed_ = 0;
    int error_ = 0;
    // A claim larger than the whole buffer is served from here.
    std::unique_ptr<char[]> spill_;
    std::size_t spillSize_ = 0;
    bool spilled_ = false;
};

}  // namespace ptx::host
