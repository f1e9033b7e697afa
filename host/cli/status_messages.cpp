/*
 * Builds the strings that tell a person why an import went wrong; nothing here prints. status_text
 * supplies the reason, and open_failure_message and read_error_message set the file's name around
 * it. Names go in as they are, control characters included, so escaping is left to whoever prints
 * the result, as say does.
 */
#include "cli/status_messages.h"

#include "module/import_session.h"
#include "plaintx.h"

namespace ptx::host {

// The plain numbers are DOS error codes and share one switch with the named constants, so a
// constant whose value equals another case stops the build. The result is a string by value
// because the default case composes its text.
std::string status_text(uint16_t status) {
    switch (status) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 6: return "invalid handle";
    case 8: return "not enough memory";
    case FM_OPEN_NO_ERRNO: return "cannot be opened";
    case 15: return "invalid drive";
    case 19: return "the disk is write-protected";
    case 21: return "the drive is not ready";
    case 29: return "write fault";
    case 30: return "read fault";
    case 31: return "general failure";
    case 32: return "in use by another program (sharing violation)";
    case 33: return "locked by another program";
    case 80: return "the file exists";
    case FM_EOF: return "the file is empty";
    case FM_SHORT_WRITE: return "the disk is full";
    case FM_CREATE_FAILED: return "cannot be created";
    case FM_POSITIONED: return "a positioned transfer failed";
    case FM_BEYOND_4GIB:
        return "the file goes on past 4 GiB, further than a file on removable media can be read; "
               "import it from a fixed disk";
    case FM_NO_RECORD: return "no file was named";
    case PTX_NOT_TEXT: return "not a text file (fewer than 80 % text bytes in its first 100 bytes)";
    case PTX_NO_MEMORY: return "no memory for another import (the filter's heap is full)";
    case PTX_BUFFER_TOO_SMALL: return "the token buffer is smaller than 82 bytes";
    case PTX_CANCELLED: return "cancelled";
    case kNameDoesNotFit: return "the name does not fit the filter's file record (123 bytes)";
    // A status without a case keeps its number in the message, so it can still be looked up.
    default: return "error " + std::to_string(status);
    }
}

std::string open_failure_message(std::string_view name, uint16_t status) {
    return std::string(name) + ": " + status_text(status);
}

// Status 21 after 5120 bytes of A.TXT reads "A.TXT: read error after 5120 bytes (the drive is not
// ready)".
std::string read_error_message(std::string_view name, uint16_t status, uint64_t bytes) {
    return std::string(name) + ": read error after " + std::to_string(bytes) + " bytes (" +
           status_text(status) + ")";
}

// Path not found counts as well: a file's directory disappears along with its disk.
bool is_missing_file(uint16_t status) { return status == 2 || status == 3; }

std::string missing_file_message(std::string_view name, uint64_t bytes) {
    return std::string(name) + ": the disk or the file went missing after " + std::to_string(bytes) +
           " bytes of text; put it back and run the import again (run it on a terminal and "
           "plaintx asks for the disk and waits)";
}

// A blank is only remembered when met and written when the next other character arrives. That
// folds runs and trims both ends: " a\r\n\tb " becomes "a b".
std::string one_line(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            blank = true;
            continue;
        }
        // An empty out means the blanks were leading ones, which are dropped; trailing ones have
        // no character after them to bring them out.
        if (blank && !out.empty()) out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

}  // namespace ptx::host
