// Worker processes that import the files they are handed, a few consecutive
// ones at a time (the filter serves one thread, so parallel imports need
// processes of their own). The pool hands out files and gives back results
// as they come; a worker that dies costs only its file and is replaced.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <optional>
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

    // Hands files[first, first + count) to an idle worker, which imports
    // them in order and puts their outputs in place a few at a time. False
    // when none could take them (a worker found dead is then retired).
    bool assign(std::size_t first, std::size_t count = 1);

    // Waits for the next result of a busy worker: the file's index and its
    // result. Call only while busy() > 0. A worker's question is answered
    // meanwhile, one at a time; the other workers' results wait for it.
    // nullopt when a worker was lost with several files still to report: it
    // is not known which of them ended it, so they are put in again, to be
    // imported one at a time.
    std::optional<std::pair<std::size_t, FileResult>> next_result(std::deque<std::size_t>* again);

    // Whether a worker ended without finishing its file (and may have left
    // its links to files behind).
    bool lost_any() const { return lostAny_; }

private:
    struct Worker {
        pid_t pid = -1;
        int tasks = -1;    // this process writes file indexes
        int results = -1;  // and reads results
        std::size_t next = 0, end = 0;  // the files handed to it whose results are to come
        bool live() const { return pid > 0; }
        bool busy() const { return next < end; }
    };

    bool spawn(Worker* into);
    static void retire(Worker& w);
    FileResult lost(std::size_t index, pid_t pid);
    std::optional<std::pair<std::size_t, FileResult>> lost_worker(Worker& w, bool replace,
                                                                  std::deque<std::size_t>* again);

    const FilterModule& module_;
    const std::vector<FileJob>& files_;
    const ImportSettings& settings_;
    std::vector<ScriptAction> actions_;
    RelayedPrompt::AskFn prompt_;
    std::vector<Worker> workers_;
    bool lostAny_ = false;
};

}  // namespace ptx::host
