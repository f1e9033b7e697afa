// An output file that appears only complete: the document is written to a
// temporary file beside it and renamed into place when the import succeeded.
// Until then an older file of that name stays as it was; a failure leaves no
// partial file behind.
#pragma once

#include <optional>
#include <string>

namespace ptx::host {

class AtomicOutput {
public:
    // replace: an existing file of that name may be replaced (--force).
    static std::optional<AtomicOutput> create(const std::string& target, bool replace, std::string* error);

    AtomicOutput(AtomicOutput&& other) noexcept;
    AtomicOutput& operator=(AtomicOutput&&) = delete;
    AtomicOutput(const AtomicOutput&) = delete;
    ~AtomicOutput();  // an output not committed is removed

    int fd() const { return fd_; }
    const std::string& temp_path() const { return temp_; }

    // Makes the file durable and gives it its name. False (with *error) when
    // that fails or, without replace, when a file of that name has appeared.
    bool commit(std::string* error);

private:
    AtomicOutput(std::string target, std::string temp, int fd, bool replace)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd), replace_(replace) {}
    void discard();

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool replace_ = false;
};

}  // namespace ptx::host
