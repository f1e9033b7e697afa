// plaintx tokens FILE: the import's tokens as JSON Lines, for host
// developers and tests.
#include <iostream>

#include "import/ansi_text.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/printable.h"
#include "import/import_file.h"
#include "module/module_loader.h"
#include "cli/status_messages.h"
#include "terminal/terminal_user.h"
#include "writers/token_json_writer.h"

namespace ptx::host {

namespace {

// Makes one complete JSON object on a line of its own. Captions and texts are in the ANSI code
// page and must become UTF-8 before they are quoted. Without dialog messages the array is still
// there, empty: {"open_status":2,"message":"file not found","dialog_messages":[]}.
std::string open_failure_line(const FileResult& r) {
    std::string line = "{\"open_status\":" + std::to_string(r.status) + ",\"message\":" +
                       json_quote(status_text(r.status));
    line += ",\"dialog_messages\":[";
    for (std::size_t i = 0; i < r.dialogMessages.size(); ++i) {
        const auto& m = r.dialogMessages[i];
        if (i > 0) line += ",";
        line += "{\"caption\":" + json_quote(ansi_to_utf8(m.caption)) + ",\"text\":" + json_quote(ansi_to_utf8(m.text)) +
                "}";
    }
    return line + "]}\n";
}

}  // namespace

// Options and dialog source are checked before the module is looked for, so a usage mistake is
// reported as one even where no module can be found.
int run_tokens_command(const CommandLine& cl) {
    if (!check_conversion_options(cl.conversion)) return kExitUsage;
    std::string error;
    const auto dialog = make_dialog_source(cl.conversion, true, &error);
    if (!dialog) {
        say(error);
        return kExitUsage;
    }
    const auto module = find_module(cl.modulePath, &error);
    if (!module) {
        say(error);
        return kExitNoModule;
    }

    FileJob job;
    // Needs at least one input on the command line: front() of an empty container is undefined.
    job.input = cl.inputs.front();
    job.output = "-";
    job.format = OutputFormat::Tokens;
    ImportSettings settings;
    settings.bufferSize = cl.buffer.value_or(4096);
    settings.unixLinesAsDos = false;  // the tokens of the file as it is, for host developers
    const FileResult r = import_file(*module, job, settings, *dialog);
    switch (r.outcome) {
    case Outcome::Imported: return kExitOk;
    case Outcome::InvalidOptions:
    case Outcome::Cancelled:
        // The JSON line goes to standard output for programs, the same texts to standard error for
        // people. The flush puts it out first when both share a terminal.
        std::cout << open_failure_line(r) << std::flush;
        // one_line has to run before say, which would otherwise show each line break of the box
        // text as \r\n.
        for (const auto& m : r.dialogMessages) say(one_line(ansi_to_utf8(m.text)));
        return r.outcome == Outcome::Cancelled ? kExitCancelled : kExitUsage;
    case Outcome::Failed:
        // Only a file that did not open, with a status to tell, gets the JSON line. A failure
        // after opening, or one with status 0, is reported by r.message alone.
        if (!r.opened && r.status != 0) {
            std::cout << open_failure_line(r) << std::flush;
        }
        say(r.message);
        return kExitFailed;
    }
    // Reached only by an outcome that has no case above; it counts as a failure.
    return kExitFailed;
}

}  // namespace ptx::host
