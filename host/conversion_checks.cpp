/*
 * Refuses --keep-tables without --strip-cr, and calls the dialog interactive only when o.any() is
 * false and both standard input and standard output are terminals.
 */
#include <unistd.h>

#include <iostream>

#include "commands.h"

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

}  // namespace ptx::host
