#include <unistd.h>

#include <iostream>

#include "cli/commands.h"
#include "cli/conversion_options.h"
#include "terminal/terminal_user.h"

namespace ptx::host {

bool check_conversion_options(const ConversionOptions& o) {
    if (o.keepTables && !o.stripCr) {
        std::cerr << "plaintx: --keep-tables needs --strip-cr: the dialog keeps tables, lists and indents "
                     "only while it removes extra carriage returns\n";
        return false;
    }
    return true;
}

bool dialog_is_interactive(const ConversionOptions& o) {
    return !o.any() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<DialogSource> make_dialog_source(const ConversionOptions& options,
                                                 bool terminalFree, std::string* error) {
    if (terminalFree && dialog_is_interactive(options)) return std::make_unique<TerminalDialog>();
    auto actions = dialog_actions(options, error);
    if (!actions) return nullptr;
    return std::make_unique<ScriptedDialog>(std::move(*actions));
}

}  // namespace ptx::host
