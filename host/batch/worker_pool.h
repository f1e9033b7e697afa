// Worker processes that import the files they are handed, one at a time (the
// filter serves one thread, so parallel imports need processes of their
// own). The pool hands out files and gives back results as they come; a
// worker that dies costs only its file and is replaced.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "batch/relayed_prompt.h"
#include "import/import_file.h"

namespace ptx::host {

class WorkerPool {
public:
    // Up to size workers, fewer when no more processes can be made. Each
    // answers the dialog with actions. A worker whose file's disk goes asks
    // prompt (here, in the parent, while next_result waits), or, when it is
    // empty, no one: the read then fails at once.
    WorkerPool(const FilterModule& module, const std::vector<FileJob>& files, const ImportSettings& settings,
               std::vector<ScriptAction> actions, unsigned size, RelayedPrompt::AskFn prompt = {});
    ~WorkerPool();  // the workers finish their file and end
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    bool has_idle() const;
    std::size_t busy() const;

    // Hands files[index] to an idle worker. False when none could take it
    // (a worker found dead is then retired).
    bool assign(std::size_t index);

    // Waits for the next result of a busy worker: the file's index and its
    // result. Call only while busy() > 0. A worker's question is answered
    // meanwhile, one at a time; the other workers' results wait for it.
    std::pair<std::size_t, FileResult> next_result();

    // Whether a worker ended without finishing its file (and may have left
    // its links to files behind).
    bool lost_any() const { return lostAny_; }

private:
    struct Worker {
        pid_t pid = -1;
        int tasks = -1;    // this process writes file indexes
        int results = -1;  // and reads results
        long busy = -1;    // the file being imported, -1 when idle
        bool live() const { return pid > 0; }
    };

    bool spawn(Worker* into);
    static void retire(Worker& w);
    FileResult lost(std::size_t index, pid_t pid);

    const FilterModule& module_;
    const std::vector<FileJob>& files_;
    const ImportSettings& settings_;
    std::vector<ScriptAction> actions_;
    RelayedPrompt::AskFn prompt_;
    std::vector<Worker> workers_;
    bool lostAny_ = false;
};

}  // namespace ptx::host
