// The module's line-end view (a lone LF read as CR LF) switched on for one
// import and off again on every way out: the module reads through it for as
// long as this lives, also when a file on removable media is opened again for
// every block.
#pragma once

#include "module/module_loader.h"

namespace ptx::host {

class LineEndViewDuring {
public:
    LineEndViewDuring(const FilterApi& api, bool on) : api_(api), on_(on && api.setLfView != nullptr) {
        if (on_) api_.setLfView(1);
    }
    ~LineEndViewDuring() {
        if (on_) api_.setLfView(0);
    }
    LineEndViewDuring(const LineEndViewDuring&) = delete;
    LineEndViewDuring& operator=(const LineEndViewDuring&) = delete;

private:
    const FilterApi& api_;
    bool on_;
};

}  // namespace ptx::host
