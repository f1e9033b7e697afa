// plaintx import FILE...: documents from DOS text files.
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "import/ansi_text.h"
#include "batch/batch_runner.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "import/import_plan.h"
#include "import/line_end_check.h"
#include "terminal/progress_bar.h"
#include "cli/printable.h"
#include "cli/status_messages.h"
#include "import/output_folders.h"
#include "terminal/terminal_user.h"

namespace ptx::host {

namespace fs = std::filesystem;

int run_import_command(const CommandLine& cl) {
    if (!check_conversion_options(cl.conversion)) return kExitUsage;
    std::string error;
    ImportPlan plan;
    if (!plan_imports(cl, &plan, &error)) {
        say(error);
        return kExitUsage;
    }
    const std::vector<FileJob>& jobs = plan.jobs;

    // A document written to standard output leaves the terminal to it.
    const auto dialog = make_dialog_source(cl.conversion, cl.output != "-", &error);
    if (!dialog) {
        say(error);
        return kExitUsage;
    }

    const auto module = find_module(cl.modulePath, &error);
    if (!module) {
        say(error);
        return kExitNoModule;
    }
    for (const auto& dir : cl.removable) {
        if (module->api().markRemovable(dir.c_str()) != 0) {
            say("--removable " + dir + ": cannot be marked as removable media (longer than any path, or out of memory)");
            return kExitUsage;
        }
    }
    // The folders below it are made as outputs are put in place, so that a
    // folder whose files all fail is not made at all.
    if (!cl.outputDir.empty() && !make_output_dir(cl.outputDir, &error)) {
        say(error);
        return kExitFailed;
    }

    // Each import allocates and frees the same few buffers of some tens of
    // kilobytes: the heap keeps them for the next file rather than giving
    // them back to the system and having them faulted in again.
    ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);

    ImportSettings settings;
    settings.bufferSize = cl.buffer.value_or(kImportBufferSize);
    settings.force = cl.force;
    settings.unixLinesAsDos = !cl.lineEndsAsIs;
    settings.codePage = cl.codePage;
    settings.reflow = cl.conversion.reflow;
    unsigned workers = cl.jobs;
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());

    const bool several = jobs.size() > 1;
    ProgressBar progress(jobs.size(), plan.inputBytes, several);
    for (const auto& m : plan.unreadable) progress.message("plaintx: " + printable(m));
    const BatchOutcome outcome =
        run_batch(*module, jobs, settings, *dialog, workers, [&](const FileJob& job, const FileResult& r) {
            if (!r.note.empty()) progress.message("plaintx: " + printable(job.input + ": " + r.note));
            if (!r.message.empty() && r.outcome != Outcome::InvalidOptions) progress.message("plaintx: " + printable(r.message));
            if (r.outcome == Outcome::Imported && r.unixLinesAsIs) {
                progress.message("plaintx: " + printable(unix_line_ends_warning(job.input)));
            }
            progress.advance(r.inputBytes);
        }, [&](bool shown) { shown ? progress.clear() : progress.redraw(); });
    progress.clear();

    if (outcome.invalidOptions) {
        for (const auto& m : outcome.refusal) say(one_line(ansi_to_utf8(m.text)));
        return kExitUsage;
    }
    if (several || !plan.unreadable.empty()) {
        std::string summary = std::to_string(outcome.imported) + " of " + std::to_string(jobs.size()) +
                              (jobs.size() == 1 ? " file imported" : " files imported");
        if (outcome.failed > 0) summary += ", " + std::to_string(outcome.failed) + " failed";
        if (outcome.cancelled > 0) summary += ", " + std::to_string(outcome.cancelled) + " not imported (cancelled)";
        if (!plan.unreadable.empty()) {
            summary += ", " + std::to_string(plan.unreadable.size()) +
                       (plan.unreadable.size() == 1 ? " directory" : " directories") + " could not be read";
        }
        say(summary);
    }
    if (outcome.failed > 0 || !plan.unreadable.empty()) return kExitFailed;
    if (outcome.cancelled > 0) return kExitCancelled;
    return kExitOk;
}

}  // namespace ptx::host
