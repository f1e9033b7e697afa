// Many files: imported one after another, or spread over worker processes
// (the filter serves one thread, so parallel imports need processes of their
// own). Results are reported in the order of the files whatever the order in
// which they finish, so a parallel run reads exactly like a serial one.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "import/import_file.h"

namespace ptx::host {

class ProgressBar;

struct BatchOutcome {
    std::size_t imported = 0;
    std::size_t failed = 0;
    std::size_t cancelled = 0;    // not imported because the user cancelled
    bool invalidOptions = false;  // the dialog refused the options: the run stopped
    std::vector<RecordedMessage> refusal;  // what the dialog said then
};

using ReportFn = std::function<void(const FileJob&, const FileResult&)>;
// Called with true before a worker's question for a missing disk is put to
// the person, with false once it is answered (a progress bar steps aside).
using PromptShownFn = std::function<void(bool shown)>;

// dialog answers the imports (or the first ones, when it is the terminal:
// its confirmed choices then answer the rest). jobs: worker processes; 1
// imports in this process. The dialog's file prompt, if any, also answers
// the workers, one question at a time.
BatchOutcome run_batch(const FilterModule& module, const std::vector<FileJob>& files,
                       const ImportSettings& settings, DialogSource& dialog, unsigned jobs,
                       const ReportFn& report, const PromptShownFn& promptShown = {});

}  // namespace ptx::host
