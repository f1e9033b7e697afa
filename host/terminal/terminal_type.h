// Whether curses knows the terminal named by TERM. Asked before the screen
// is set up, because a failed set-up cannot be undone cleanly.
#pragma once

namespace ptx::host {

bool terminal_type_known();

}  // namespace ptx::host
