// The list of expanders and the one in use, chosen once from what the
// processor supports.
#include "lf_expanders.h"

#include "lf_expand_avx2.h"
#include "lf_expand_avx512.h"

namespace ptx::plat {
namespace {

bool always() { return true; }

// Order matters: the first supported entry wins, so wider ones stand first and portable, whose
// test always passes, ends the list.
const LfExpander kExpanders[] = {
#if defined(PTX_HAVE_LF_EXPAND_AVX512)
    {"avx512", lf_expand_avx512_supported, lf_expand_avx512, lf_lone_count_avx512},
#endif
#if defined(PTX_HAVE_LF_EXPAND_AVX2)
    {"avx2", lf_expand_avx2_supported, lf_expand_avx2, lf_lone_count_avx2},
#endif
    {"portable", always, lf_expand_portable, lf_lone_count_portable},
};

const LfExpander* widest_supported() {
    for (const LfExpander& e : kExpanders) {
        if (e.supported()) return &e;
    }
    return &kExpanders[std::size(kExpanders) - 1];
}

// Set during static initialization, so the processor is queried once and later calls only follow
// the pointer.
const LfExpander* g_active = widest_supported();

}  // namespace

std::span<const LfExpander> lf_expanders() { return kExpanders; }

const LfExpander& active_lf_expander() { return *g_active; }

// Keeps the address, not a copy, so expander must outlive its use, as the table's entries do.
// Passing the returned reference back restores the earlier choice.
const LfExpander& use_lf_expander(const LfExpander& expander) {
    const LfExpander& was = *g_active;
    g_active = &expander;
    return was;
}

}  // namespace ptx::plat
