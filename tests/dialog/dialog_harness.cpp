/*
 * Runs dialogs without a screen: a PtxUser supplies the actions, and the harness records what that
 * user was shown. A run makes sure that heap and module exist, installs the user, calls
 * SetupDialog and removes the user again. Callback users copy each view before choosing an action,
 * unless told not to, so tests can compare the dialog before and after a step.
 */
#include "dialog_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "local_heap.h"
#include "module_table.h"
#include "resources.h"

namespace dlgtest {

void ensure_module() {
    // A heap size of 0 means that LocalInit has not run yet; the test keeps later calls from
    // setting the heap up again.
    if (ptx::plat::local_heap_stats().size == 0) LocalInit(0, 0, 10000);
    if (GetModuleHandle("plaintx") == 0) ptx::plat::register_module("PLAINTX", &kPlaintxResources);
    ASSERT_NE(GetModuleHandle("plaintx"), 0);
}

const ControlState& Snapshot::operator[](int16_t id) const {
    for (const ControlState& c : controls)
        if (c.id == id) return c;
    throw std::out_of_range("no control " + std::to_string(id));
}

Snapshot snapshot(const PtxDialogView& view) {
    Snapshot s;
    s.x = view.x;
    s.y = view.y;
    s.cx = view.cx;
    s.cy = view.cy;
    s.style = view.style;
    for (uint16_t i = 0; i < view.count; ++i) {
        const PtxControlView& v = view.controls[i];
        // The text is copied, so a snapshot outlives its view. A null text becomes "<null>" to
        // stay distinct from an empty one.
        s.controls.push_back({v.id, v.classId, v.style, v.x, v.y, v.cx, v.cy, v.text ? v.text : "<null>",
                              v.checked != 0, v.enabled != 0, v.focused != 0});
    }
    return s;
}

PtxDialogAction click(int16_t id) {
    PtxDialogAction a{};
    a.kind = PTX_ACTION_CLICK;
    a.id = id;
    return a;
}

PtxDialogAction type(int16_t id, std::string_view text) {
    PtxDialogAction a{};
    a.kind = PTX_ACTION_TYPE;
    a.id = id;
    // The action starts zeroed and the last byte is never copied over, so a longer text is cut but
    // stays terminated.
    std::memcpy(a.text, text.data(), std::min(text.size(), sizeof a.text - 1));
    return a;
}

PtxDialogAction focus(int16_t id) {
    PtxDialogAction a{};
    a.kind = PTX_ACTION_FOCUS;
    a.id = id;
    return a;
}

// The result points at this object, which must stay in place while the user is installed.
PtxUser CallbackUser::user() { return PtxUser{this, &next, &box}; }

int CallbackUser::next(void* ctx, const PtxDialogView* view, PtxDialogAction* action) {
    auto* self = static_cast<CallbackUser*>(ctx);
    ++self->steps;
    // Taken before the step runs, so views[n] shows the dialog as step n found it, counting from
    // 0.
    if (self->keepViews) self->views.push_back(snapshot(*view));
    return self->step_(*view, *action) ? 1 : 0;
}

int CallbackUser::box(void* ctx, const char* caption, const char* text, uint16_t style) {
    static_cast<CallbackUser*>(ctx)->shown.push_back({caption, text, style});
    return PTX_IDOK;
}

CallbackUser::Step actions(std::vector<PtxDialogAction> list) {
    // The position lives in the closure, so a copied Step carries on from its own place in the
    // list.
    return [list = std::move(list), next = std::size_t{0}](const PtxDialogView&, PtxDialogAction& a) mutable {
        if (next >= list.size()) return false;
        a = list[next++];
        return true;
    };
}

InstalledUser::InstalledUser(PtxUser user) { ptxplat_set_user(&user); }
InstalledUser::~InstalledUser() { ptxplat_set_user(nullptr); }

HeapMark heap_mark() {
    const auto s = ptx::plat::local_heap_stats();
    return {s.freeBytes, s.usedBlocks};
}

DialogRun run_setup(PtxUser user, bool withModule) {
    if (withModule) ensure_module();
    DialogRun r;
    std::memset(&r.state, 0, sizeof r.state);
    // Marked after ensure_module, whose first call uses heap itself and would look like a leak.
    const HeapMark before = heap_mark();
    {
        InstalledUser installed(user);
        r.result = SetupDialog(&r.state);
    }
    r.heapRestored = heap_mark() == before;
    return r;
}

ScriptRun run_script(std::string_view script) {
    std::string error;
    auto parsed = ptx::ScriptedUser::parse(script, &error);
    if (!parsed) throw std::invalid_argument("bad script '" + std::string(script) + "': " + error);
    ptx::ScriptedUser user(std::move(*parsed));
    ScriptRun s;
    s.run = run_setup(user.user());
    s.messages = user.messages();
    s.ranOut = user.ranOut();
    return s;
}

}  // namespace dlgtest
