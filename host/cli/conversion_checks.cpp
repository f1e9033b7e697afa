/*
 * Settles who answers the import dialog. Options that the dialog would not accept together are
 * refused first; then the two terminal streams and the presence of an import option choose between
 * the person and a scripted user.
 */
#include <unistd.h>

#include <iostream>

#include "cli/commands.h"
#include "cli/conversion_options.h"
#include "terminal/terminal_prompt.h"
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
    // any() also counts --reflow and --dialog, so either one alone makes the run non-interactive.
    return !o.any() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<DialogSource> make_dialog_source(const ConversionOptions& options,
                                                 bool terminalFree, std::string* error) {
    const bool terminal = terminalFree && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    std::unique_ptr<DialogSource> source;
    if (terminal && !options.any()) {
        source = std::make_unique<TerminalDialog>();
    } else {
        // Without options and without a terminal this still yields a script: the lone click on OK.
        // On null, dialog_actions has already filled *error.
        auto actions = dialog_actions(options, error);
        if (!actions) return nullptr;
        source = std::make_unique<ScriptedDialog>(std::move(*actions));
    }
    // Whoever answers the dialog, the person at the terminal is asked for a
    // disk that has gone.
    if (terminal) source->set_file_prompt(std::make_unique<TerminalPrompt>());
    return source;
}

}  // namespace ptx::host
