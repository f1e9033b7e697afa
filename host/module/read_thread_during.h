// The module's reads on a thread of its own (ptxplat_set_read_thread)
// switched on for one import and off again on every way out.
#pragma once

#include "module/module_loader.h"

namespace ptx::host {

class ReadThreadDuring {
public:
    ReadThreadDuring(const FilterApi& api, bool on) : api_(api), on_(on && api.setReadThread != nullptr) {
        if (on_) api_.setReadThread(1);
    }
    ~ReadThreadDuring() {
        if (on_) api_.setReadThread(0);
    }
    ReadThreadDuring(const ReadThreadDuring&) = delete;
    ReadThreadDuring& operator=(const ReadThreadDuring&) = delete;

private:
    const FilterApi& api_;
    bool on_;
};

}  // namespace ptx::host
