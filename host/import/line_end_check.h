// A look at an input's own line ends. The filter breaks paragraphs at CR
// only and drops every LF, as DOS text wants; a file with Unix line ends
// (LF alone) would come out as one run of text, and the person should hear
// why rather than find out in the document.
#pragma once

#include <string>

namespace ptx::host {

// True when the start of the file holds line feeds but no carriage return.
bool has_unix_line_ends(const std::string& path);

// The warning for such a file, naming it.
std::string unix_line_ends_warning(const std::string& name);

}  // namespace ptx::host
