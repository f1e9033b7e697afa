/*
 * Makes a uniquely named directory for a test, writes files into it and removes the whole tree
 * when the object goes. Set-up and write failures throw.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ptx::test {
namespace {

// Room is left in a FileSpec's 123-character name for the file's own name.
constexpr std::size_t kLongestBase = 64;

// An unset, empty or overlong TMPDIR, or one with a byte outside printable ASCII, gives way to
// /tmp.
std::string base_directory() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp == nullptr || *tmp == 0) return "/tmp";
    const std::string base = tmp;
    if (base.size() > kLongestBase) return "/tmp";
    for (const char c : base) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return "/tmp";
    }
    return base;
}

}  // namespace

TempDir::TempDir() {
    std::string tmpl = base_directory() + "/ptxtest-XXXXXX";
    // mkdtemp replaces the six X characters inside tmpl itself, so tmpl then holds the real name.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary directory");
    path_ = std::filesystem::canonical(tmpl).string();
}

TempDir::~TempDir() {
    // Taking an error code keeps remove_all from reporting a failed removal by an exception, which
    // must not leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
    const std::string p = file(name);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + p);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write; it also
    // reports errors in flushing buffered bytes.
    if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + p);
    return p;
}

}  // namespace ptx::test
