// Modal dialogs: creating a dialog from its template, the modal loop that
// feeds the installed user's actions to the dialog procedure, EndDialog,
// and the window bookkeeping the other dialog units share.
//
// Choices of this dialog manager:
// - A click on an enabled button or edit field gives it the focus first; an
//   auto check box then toggles its mark, and a button reports BN_CLICKED.
//   Clicks on statics, on disabled controls and on unknown ids do nothing.
// - Typing replaces an enabled edit field's whole text (focusing it first)
//   and reports EN_CHANGE. An edit field reports EN_SETFOCUS and
//   EN_KILLFOCUS as it gains and loses the focus. Changes made by the
//   program (SetDlgItemInt, CheckDlgButton) report nothing.
// - Disabling the control that has the focus leaves the focus nowhere.
// - After WM_INITDIALOG, unless the procedure placed the focus itself, it goes
//   to the first enabled WS_TABSTOP control.
// - A user with nothing more to do (nextAction returns 0, or no user is
//   installed any more) is a press of Esc: WM_COMMAND IDCANCEL. After
//   kMaxActions actions the user is taken to have gone: one last IDCANCEL,
//   and if the procedure still keeps the dialog open it is ended with 0.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "dialog_manager.h"
#include "dialog_windows.h"
#include "fault_points.h"
#include "user.h"

namespace ptx::plat::dlg {
namespace {

constexpr uint32_t kMaxActions = 100000;
constexpr HWND kFirstHandle = 0x0100;

// Innermost last. unique_ptr keeps each Dialog in place while dialogs
// opened from inside it come and go.
std::vector<std::unique_ptr<Dialog>> g_running;
HWND g_nextHandle = kFirstHandle;

bool overlaps_running(uint32_t first, uint32_t last) {
    for (const auto& d : g_running) {
        const uint32_t lo = d->hwnd, hi = d->hwnd + static_cast<uint32_t>(d->controls.size());
        if (first <= hi && lo <= last) return true;
    }
    return false;
}

// A run of count + 1 handles, none of them in use by a running dialog.
HWND allocate_handles(std::size_t count) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint32_t first = g_nextHandle;
        while (first + count <= 0xFFFF) {
            if (!overlaps_running(first, first + static_cast<uint32_t>(count))) {
                g_nextHandle = static_cast<HWND>(first + count + 1 > 0xFFFF ? kFirstHandle : first + count + 1);
                return static_cast<HWND>(first);
            }
            first += static_cast<uint32_t>(count) + 1;
        }
        g_nextHandle = kFirstHandle;
    }
    return 0;
}

const DialogTemplate* find_template(HINSTANCE hInstance, uint16_t templateId) {
    const ModuleResources* res = module_resources(hInstance);
    if (res == nullptr || res->dialogs == nullptr) return nullptr;
    for (uint16_t i = 0; i < res->dialogCount; ++i)
        if (res->dialogs[i].resourceId == templateId) return &res->dialogs[i];
    return nullptr;
}

std::unique_ptr<Dialog> create_dialog(const DialogTemplate& t, HINSTANCE hInstance, HWND owner, DLGPROC proc) {
    if (t.count > 0 && t.items == nullptr) return nullptr;
    auto d = std::make_unique<Dialog>();
    d->hwnd = allocate_handles(t.count);
    if (d->hwnd == 0) return nullptr;
    d->instance = hInstance;
    d->owner = owner;
    d->proc = proc;
    d->tmpl = &t;
    d->enabled = (t.style & WS_DISABLED) == 0;
    d->controls.resize(t.count);
    d->views.resize(t.count);
    for (uint16_t i = 0; i < t.count; ++i) {
        const DialogItemTemplate& it = t.items[i];
        Control& c = d->controls[i];
        c.hwnd = static_cast<HWND>(d->hwnd + 1 + i);
        c.id = it.id;
        c.classId = it.classId;
        c.style = it.style;
        c.x = it.x;
        c.y = it.y;
        c.cx = it.cx;
        c.cy = it.cy;
        const char* text = it.text != nullptr ? it.text : "";
        c.text.reserve(std::max(std::strlen(text), kTextReserve));
        c.text = text;
        c.enabled = (it.style & WS_DISABLED) == 0;
    }
    return d;
}

void refresh_view(Dialog& d, PtxDialogView& view) {
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const Control& c = d.controls[i];
        PtxControlView& v = d.views[i];
        v.id = c.id;
        v.classId = c.classId;
        v.style = c.style;
        v.x = c.x;
        v.y = c.y;
        v.cx = c.cx;
        v.cy = c.cy;
        v.text = c.text.c_str();
        v.checked = static_cast<uint8_t>(c.checked > 0xFF ? 0xFF : c.checked);
        v.enabled = c.enabled ? 1 : 0;
        v.focused = d.focus == static_cast<int>(i) ? 1 : 0;
        v.reserved = 0;
    }
    view.x = d.tmpl->x;
    view.y = d.tmpl->y;
    view.cx = d.tmpl->cx;
    view.cy = d.tmpl->cy;
    view.style = d.tmpl->style;
    view.count = static_cast<uint16_t>(d.controls.size());
    view.controls = d.views.empty() ? nullptr : d.views.data();
}

Control* control_by_id(Dialog& d, int16_t id) {
    for (Control& c : d.controls)
        if (c.id == id) return &c;
    return nullptr;
}

void place_first_focus(Dialog& d) {
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const Control& c = d.controls[i];
        if ((c.style & WS_TABSTOP) != 0 && takes_focus(c)) {
            move_focus(d, static_cast<int>(i));
            return;
        }
    }
}

void click(Dialog& d, int16_t id) {
    Control* c = control_by_id(d, id);
    if (c == nullptr || !takes_focus(*c)) return;
    move_focus(d, index_of(d, *c));
    if (c->classId != PTX_CLASS_BUTTON) return;
    if ((c->style & kControlTypeMask) == BS_AUTOCHECKBOX) c->checked = c->checked != 0 ? 0 : 1;
    send_command(d, c->id, c, BN_CLICKED);
}

void type(Dialog& d, int16_t id, const char* text) {
    Control* c = control_by_id(d, id);
    if (c == nullptr || c->classId != PTX_CLASS_EDIT || !c->enabled) return;
    move_focus(d, index_of(d, *c));
    // The action's text need not be terminated within its array.
    const void* end = std::memchr(text, 0, PTX_ACTION_TEXT_MAX);
    const std::size_t len = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text)
                                           : PTX_ACTION_TEXT_MAX;
    c->text.assign(text, len);
    send_command(d, c->id, c, EN_CHANGE);
}

void focus(Dialog& d, int16_t id) {
    Control* c = control_by_id(d, id);
    if (c != nullptr && takes_focus(*c)) move_focus(d, index_of(d, *c));
}

void cancel(Dialog& d) { send_command(d, IDCANCEL, control_by_id(d, IDCANCEL), BN_CLICKED); }

void apply(Dialog& d, const PtxDialogAction& a) {
    if (!d.enabled) return;
    switch (a.kind) {
        case PTX_ACTION_CLICK: click(d, a.id); break;
        case PTX_ACTION_TYPE: type(d, a.id, a.text); break;
        case PTX_ACTION_FOCUS: focus(d, a.id); break;
        default: break;  // unknown actions are ignored
    }
}

void run_modal(Dialog& d) {
    for (uint32_t taken = 0; !d.ended; ++taken) {
        if (taken >= kMaxActions) {
            cancel(d);
            if (!d.ended) {
                d.ended = true;
                d.result = 0;
            }
            return;
        }
        const PtxUser* user = current_user();
        PtxDialogAction action{};
        int acted = 0;
        if (user != nullptr && user->nextAction != nullptr) {
            PtxDialogView view{};
            refresh_view(d, view);
            acted = user->nextAction(user->ctx, &view, &action);
        }
        if (acted != 0) apply(d, action);
        else cancel(d);
    }
}

// Takes the dialog off the running list however DialogBox leaves.
class RunningDialog {
public:
    explicit RunningDialog(std::unique_ptr<Dialog> d) : dialog_(d.get()) { g_running.push_back(std::move(d)); }
    ~RunningDialog() {
        for (auto it = g_running.begin(); it != g_running.end(); ++it) {
            if (it->get() == dialog_) {
                g_running.erase(it);
                break;
            }
        }
    }
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;
    Dialog& dialog() { return *dialog_; }

private:
    Dialog* dialog_;
};

}  // namespace

WindowRef find_window(HWND hWnd) {
    if (hWnd == 0) return {};
    for (const auto& d : g_running) {
        if (hWnd == d->hwnd) return {d.get(), nullptr};
        if (hWnd > d->hwnd && hWnd <= d->hwnd + d->controls.size())
            return {d.get(), &d->controls[hWnd - d->hwnd - 1]};
    }
    return {};
}

Dialog* find_dialog(HWND hDlg) {
    WindowRef r = find_window(hDlg);
    return r.control == nullptr ? r.dialog : nullptr;
}

Control* find_item(HWND hDlg, int16_t id) {
    Dialog* d = find_dialog(hDlg);
    return d != nullptr ? control_by_id(*d, id) : nullptr;
}

Dialog* active_dialog() { return g_running.empty() ? nullptr : g_running.back().get(); }

int index_of(const Dialog& d, const Control& c) { return static_cast<int>(&c - d.controls.data()); }

bool takes_focus(const Control& c) { return c.enabled && c.classId != PTX_CLASS_STATIC; }

HWND move_focus(Dialog& d, int index) {
    const int old = d.focus;
    const HWND previous = old >= 0 ? d.controls[old].hwnd : 0;
    if (old == index) return previous;
    d.focus = index;
    if (old >= 0 && d.controls[old].classId == PTX_CLASS_EDIT)
        send_command(d, d.controls[old].id, &d.controls[old], EN_KILLFOCUS);
    if (index >= 0 && d.focus == index && d.controls[index].classId == PTX_CLASS_EDIT)
        send_command(d, d.controls[index].id, &d.controls[index], EN_SETFOCUS);
    return previous;
}

void send_command(Dialog& d, int16_t id, const Control* c, uint16_t code) {
    const uint32_t lParam = (static_cast<uint32_t>(code) << 16) | (c != nullptr ? c->hwnd : 0u);
    d.proc(d.hwnd, WM_COMMAND, static_cast<uint16_t>(id), static_cast<int32_t>(lParam));
}

}  // namespace ptx::plat::dlg

using namespace ptx::plat::dlg;

int16_t DialogBox(HINSTANCE hInstance, uint16_t templateId, HWND hWndParent, DLGPROC proc) {
    try {
        if (ptx::plat::fault_hit("DialogBox")) return -1;
        const PtxUser* user = ptx::plat::current_user();
        if (user == nullptr || user->nextAction == nullptr || proc == nullptr) return -1;
        const ptx::plat::DialogTemplate* t = find_template(hInstance, templateId);
        if (t == nullptr) return -1;
        std::unique_ptr<Dialog> created = create_dialog(*t, hInstance, hWndParent, proc);
        if (created == nullptr) return -1;
        RunningDialog running(std::move(created));
        Dialog& d = running.dialog();

        HWND firstTab = 0;
        for (const Control& c : d.controls)
            if ((c.style & WS_TABSTOP) != 0 && takes_focus(c)) {
                firstTab = c.hwnd;
                break;
            }
        d.proc(d.hwnd, WM_INITDIALOG, firstTab, 0);
        if (d.focus < 0) place_first_focus(d);
        run_modal(d);
        return d.result;
    } catch (...) {
        // Only allocation can fail here, and only while the dialog is built.
        return -1;
    }
}

void EndDialog(HWND hDlg, int16_t result) {
    Dialog* d = find_dialog(hDlg);
    if (d == nullptr) return;
    d->ended = true;
    d->result = result;
}

HWND GetActiveWindow() {
    const Dialog* d = active_dialog();
    return d != nullptr ? d->hwnd : 0;
}

uint16_t GetWindowWord(HWND hWnd, int16_t index) {
    if (index != GWW_HINSTANCE) return 0;
    WindowRef r = find_window(hWnd);
    return r.dialog != nullptr ? r.dialog->instance : 0;
}
