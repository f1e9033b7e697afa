// A directory of its own for the files an import reads, removed with
// everything in it when the object goes. Its path is short and plain ASCII,
// so that it fits a FileSpec's name and reads the same in ANSI.
#pragma once

#include <string>
#include <string_view>

namespace ptx::proof {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes the bytes to a file of that name in the directory; returns its path.
    std::string write(const std::string& name, std::string_view bytes) const;

private:
    std::string path_;
};

}  // namespace ptx::proof
