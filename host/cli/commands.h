// The commands of the program. Each returns the exit status.
#pragma once

#include <memory>
#include <string>

#include "cli/command_line.h"
#include "module/dialog_source.h"

namespace ptx::host {

int run_tokens_command(const CommandLine& cl);
int run_import_command(const CommandLine& cl);
int run_info_command(const CommandLine& cl);
int run_preview_command(const CommandLine& cl);

// Checks of the import options shared by tokens and import; prints the
// refusal and returns false when the options cannot be given to the dialog.
bool check_conversion_options(const ConversionOptions& options);

// Both standard input and standard output are a terminal, and the command
// line gives no import option: the person there answers the dialog.
bool dialog_is_interactive(const ConversionOptions& options);

// Who answers the dialog: the person at the terminal when the dialog is
// interactive and the terminal is free for it, else the options (or
// --dialog script) as a scripted user. Null, with the reason in *error,
// when the script does not parse.
std::unique_ptr<DialogSource> make_dialog_source(const ConversionOptions& options,
                                                 bool terminalFree, std::string* error);

}  // namespace ptx::host
