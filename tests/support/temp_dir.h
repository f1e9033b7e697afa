// A directory of its own for the files a test reads and writes, removed with
// everything in it when the object goes. Its path is canonical (so that a
// directory marked removable matches the path the platform resolves), short
// and plain ASCII (so that a file in it fits a FileSpec's name and reads the
// same in ANSI): under $TMPDIR when that is such a path, else under /tmp.
#pragma once

#include <string>
#include <string_view>

namespace ptx::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of name in the directory.
    std::string file(std::string_view name) const;
    // Writes the bytes to a file of that name in the directory (replacing
    // it); returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    std::string path_;
};

}  // namespace ptx::test
