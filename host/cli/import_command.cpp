// plaintx import FILE...: documents from DOS text files.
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
#include "cli/status_messages.h"
#include "terminal/terminal_user.h"

namespace ptx::host {

namespace fs = std::filesystem;

int run_import_command(const CommandLine& cl) {
    if (!check_conversion_options(cl.conversion)) return kExitUsage;
    std::string error;
    std::vector<FileJob> jobs;
    if (!plan_imports(cl, &jobs, &error)) {
        std::cerr << "plaintx: " << error << "\n";
        return kExitUsage;
    }

    // A document written to standard output leaves the terminal to it.
    const auto dialog = make_dialog_source(cl.conversion, cl.output != "-", &error);
    if (!dialog) {
        std::cerr << "plaintx: " << error << "\n";
        return kExitUsage;
    }

    const auto module = find_module(cl.modulePath, &error);
    if (!module) {
        std::cerr << "plaintx: " << error << "\n";
        return kExitNoModule;
    }
    for (const auto& dir : cl.removable) {
        if (module->api().markRemovable(dir.c_str()) != 0) {
            std::cerr << "plaintx: --removable " << dir << ": too many removable directories\n";
            return kExitUsage;
        }
    }
    if (!cl.outputDir.empty()) {
        for (const auto& job : jobs) {
            std::error_code ec;
            const fs::path parent = fs::path(job.output).parent_path();
            if (!parent.empty()) fs::create_directories(parent, ec);
        }
    }

    ImportSettings settings;
    settings.bufferSize = cl.buffer.value_or(kImportBufferSize);
    settings.force = cl.force;
    settings.codePage = cl.codePage;
    settings.reflow = cl.conversion.reflow;
    unsigned workers = cl.jobs;
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());

    uint64_t totalBytes = 0;
    for (const auto& job : jobs) {
        std::error_code ec;
        const auto size = fs::file_size(job.input, ec);
        if (!ec) totalBytes += size;
    }
    const bool several = jobs.size() > 1;
    ProgressBar progress(jobs.size(), totalBytes, several);
    const BatchOutcome outcome =
        run_batch(*module, jobs, settings, *dialog, workers, [&](const FileJob& job, const FileResult& r) {
            if (!r.note.empty()) progress.message("plaintx: " + job.input + ": " + r.note);
            if (!r.message.empty() && r.outcome != Outcome::InvalidOptions) progress.message("plaintx: " + r.message);
            if (r.outcome == Outcome::Imported && has_unix_line_ends(job.input)) {
                progress.message("plaintx: " + unix_line_ends_warning(job.input));
            }
            progress.advance(r.inputBytes);
        });
    progress.clear();

    if (outcome.invalidOptions) {
        for (const auto& m : outcome.refusal) std::cerr << "plaintx: " << one_line(ansi_to_utf8(m.text)) << "\n";
        return kExitUsage;
    }
    if (several) {
        std::cerr << "plaintx: " << outcome.imported << " of " << jobs.size() << " files imported";
        if (outcome.failed > 0) std::cerr << ", " << outcome.failed << " failed";
        if (outcome.cancelled > 0) std::cerr << ", " << outcome.cancelled << " not imported (cancelled)";
        std::cerr << "\n";
    }
    if (outcome.failed > 0) return kExitFailed;
    if (outcome.cancelled > 0) return kExitCancelled;
    return kExitOk;
}

}  // namespace ptx::host
