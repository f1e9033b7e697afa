// An output file that appears only complete: the document is written to a
// file with no name and linked into place when the import succeeded, so
// nothing of it is left behind whatever ends the process (SIGKILL too).
// Where the file system has no unnamed files (FAT disks, some network and
// overlay file systems), a hidden temporary file beside the output stands in,
// removed on failure and on every terminating signal, and by the next run of
// the same output when a SIGKILL left it.
// Until the commit an older file of that name stays as it was.
#pragma once

#include <optional>
#include <string>

#include "import/file_state.h"

namespace ptx::host {

class AtomicOutput {
public:
    // replace: an existing file of that name may be replaced (--force). The
    // output's folder need not exist: it is made at the commit. input: the
    // state of the file the output is made from, which it must not be.
    static std::optional<AtomicOutput> create(const std::string& target, bool replace, std::string* error,
                                              const FileState* input = nullptr);

    AtomicOutput(AtomicOutput&& other) noexcept;
    AtomicOutput& operator=(AtomicOutput&&) = delete;
    AtomicOutput(const AtomicOutput&) = delete;
    ~AtomicOutput();  // an output not committed is removed

    int fd() const { return fd_; }

    // Starts sending the file's data to the disk, for a commit to come.
    void start_writing_out();

    // Makes the file durable and gives it its name. False (with *error) when
    // that fails or, without replace, when a file of that name has appeared.
    bool commit(std::string* error);

private:
    AtomicOutput(std::string target, std::string temp, int fd, bool replace, bool folderExists)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd), replace_(replace), folderExists_(folderExists) {}
    bool link_unnamed(std::string* error);
    bool rename_named(std::string* error);
    void discard();

    std::string target_;
    std::string temp_;  // the hidden temporary file; empty for an unnamed one
    int fd_ = -1;
    bool replace_ = false;
    bool folderExists_ = false;  // the output's folder was there when the output was begun
};

}  // namespace ptx::host
