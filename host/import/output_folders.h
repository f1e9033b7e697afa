// The folders outputs go into, made when they are needed and saying why
// when they cannot be: the folder that failed and the real cause
// (permission, a read-only file system, a file in the way).
#pragma once

#include <string>

namespace ptx::host {

// Makes the folder dir and those above it that are missing. False, with
// *error, when one of them cannot be made.
bool make_output_dir(const std::string& dir, std::string* error);

// The nearest folder at or above dir that exists ("." for a relative path
// none of whose folders exist yet).
std::string nearest_existing_dir(const std::string& dir);

}  // namespace ptx::host
