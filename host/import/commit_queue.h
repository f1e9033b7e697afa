// The outputs of a run of imports, put in place a few at a time. Each output
// is still made durable before it is named, so that a crash never leaves a
// named output without its data; but one fsync after another each waits for
// the disk on its own. Held back a moment, the outputs of several files have
// their data sent to the disk together first, and each fsync then finds its
// file written: the waits overlap instead of adding up.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "import/atomic_output.h"
#include "import/import_file.h"

namespace ptx::host {

class CommitQueue {
public:
    struct Committed {
        std::size_t index;  // as given to add
        FileResult result;  // the import's, or the failure to put its output in place
    };

    // The import of file index (named name) succeeded with this result; its
    // output is put in place at the next commit.
    void add(std::size_t index, const std::string& name, FileResult result, AtomicOutput output);
    // Whether the outputs held back should be put in place now: enough of
    // them, or the first of them waiting long enough.
    bool due() const;
    bool empty() const { return held_.empty(); }
    // Puts every output held back in place, in the order they were added.
    std::vector<Committed> commit();

private:
    struct Held {
        std::size_t index;
        std::string name;
        FileResult result;
        AtomicOutput output;
    };
    std::vector<Held> held_;
    std::chrono::steady_clock::time_point first_{};
};

}  // namespace ptx::host
