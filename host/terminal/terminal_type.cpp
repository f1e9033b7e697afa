/*
 * Tries setupterm on TERM; the error pointer makes failure a return value, not an exit.
 */
#include "terminal/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace ptx::host {

bool terminal_type_known() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
    del_curterm(cur_term);
    return true;
}

}  // namespace ptx::host
