// A look at an input's own line ends. The filter breaks paragraphs at CR
// only and drops every LF, as DOS text wants; a file with Unix line ends
// (LF alone) is therefore read through the module's line-end view, and one
// imported as it is (--line-ends as-is) comes out as one run of text, which
// the person should hear about rather than find out in the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ptx::host {

// How much of the start of a file the look takes in.
inline constexpr std::size_t kLineEndSample = 4096;

// True when the start of the file holds line feeds but no carriage return.
bool has_unix_line_ends(const std::string& path);
// The same, from the file's first bytes (only the first kLineEndSample count).
bool has_unix_line_ends(std::span<const uint8_t> head);

// The warning for such a file, naming it.
std::string unix_line_ends_warning(const std::string& name);

}  // namespace ptx::host
