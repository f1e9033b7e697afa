// The host-installed user and file prompt, as the rest of the layer reaches
// them.
#pragma once

#include "plaintx.h"

namespace ptx::plat {
const PtxUser* current_user();  // null when none is installed
// Asks the installed prompt about a file that cannot be found. Returns
// IDRETRY or IDCANCEL; IDCANCEL when no prompt is installed.
int file_prompt(const char* ansiFileName);
}  // namespace ptx::plat
