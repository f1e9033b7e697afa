// plaintx: imports DOS-era text files through the plaintx filter module.
#include <exception>
#include <iostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/printable.h"
#include "import/file_name_arrangement.h"
#include "import/interrupt_cleanup.h"

int main(int argc, char** argv) {
    using namespace ptx::host;
    // An exception from parsing or from a command is printed here and ends in kExitFailed, after
    // the try block.
    try {
        install_interrupt_cleanup();
        CommandLine cl;
        // The test is whether a status is present, not its value: --help gives 0 and still ends
        // the program here.
        if (const auto status = parse_command_line(argc, argv, &cl)) return *status;
        // run_info_command opens no input file, so it skips this step.
        if (cl.command != Command::Info) remove_stale_private_dirs();
        switch (cl.command) {
        case Command::Tokens: return run_tokens_command(cl);
        case Command::Import: return run_import_command(cl);
        case Command::Info: return run_info_command(cl);
        case Command::Preview: return run_preview_command(cl);
        }
    } catch (const std::exception& e) {
        say(e.what());
    }
    return kExitFailed;
}
