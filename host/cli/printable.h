// Names as they are shown in messages: a file name may hold any byte but the
// slash, and a name with an escape sequence or a newline in it must neither
// steer the terminal nor forge a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace ptx::host {

// text with control characters (C0, DEL, C1) and bytes that are not UTF-8
// written as escapes: \n, \t, \r, \e, \xNN. Everything else is kept.
std::string printable(std::string_view text);

// Writes "plaintx: MESSAGE" as one line on standard error, made printable.
// A message that cannot be written (standard error closed) is dropped: it
// never stops the work.
void say(std::string_view message);

}  // namespace ptx::host
