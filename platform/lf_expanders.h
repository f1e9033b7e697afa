// The line-end view's expansion, one entry per instruction set. The view
// runs the widest one the processor supports; tests run every entry this
// build has, each against the portable one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "lf_expand.h"

namespace ptx::plat {

struct LfExpander {
    const char* name;
    bool (*supported)();  // whether this processor runs it
    // As lf_expand_portable and lf_lone_count_portable.
    LfExpanded (*expand)(const uint8_t* raw, std::size_t avail, uint8_t* out, std::size_t room,
                         bool afterCr);
    std::size_t (*lone_count)(const uint8_t* raw, std::size_t n, bool afterCr);
};

// Every expander of this build, widest first. The last, "portable", runs
// anywhere.
std::span<const LfExpander> lf_expanders();

// The expander in use: the widest the processor supports.
const LfExpander& active_lf_expander();

// Makes expander the one in use (it must be supported), so that a test
// holds it to the same bytes as the others. Returns the one in use before.
const LfExpander& use_lf_expander(const LfExpander& expander);

}  // namespace ptx::plat
