/*
 * Makes a uniquely named directory, writes whole files into it and deletes the tree on
 * destruction.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace ptx::proof {

TempDir::TempDir() {
    std::string tmpl = "/tmp/ptxproof-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable string.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary directory");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, std::string_view bytes) const {
    const std::string p = path_ + "/" + name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + p);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered bytes, so its failure counts too.
    if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + p);
    return p;
}

}  // namespace ptx::proof
