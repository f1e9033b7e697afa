// A look at a module file before it is loaded. The loader maps the file's
// segments into memory, and a segment that the file no longer holds (a copy
// cut short, a disk that filled up) is found only when it is touched: the
// process dies of SIGBUS inside dlopen. So the file must hold everything its
// headers say it does.
#pragma once

#include <string>

namespace ptx::host {

// False, with *error ("PATH is damaged: ..."), when path is an ELF file
// shorter than its headers say. A file that is no ELF file at all passes:
// the loader says what it is.
bool check_elf_file(const std::string& path, std::string* error);

}  // namespace ptx::host
