// The program's exit statuses: few, distinct, and listed in --help and the
// manual page.
#pragma once

namespace ptx::host {

enum ExitStatus : int {
    kExitOk = 0,         // every file imported
    kExitFailed = 1,     // a file could not be imported, or its output not written
    kExitUsage = 2,      // the command line is wrong, or the dialog refused its options
    kExitCancelled = 3,  // the user cancelled the dialog
    kExitNoModule = 4,   // the filter module cannot be found or loaded
};

inline constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0  every file was imported\n"
    "  1  a file could not be imported, or its output could not be written\n"
    "  2  the command line is wrong, or the options dialog refused its options\n"
    "  3  the options dialog was cancelled\n"
    "  4  the filter module cannot be found or loaded\n";

}  // namespace ptx::host
