/*
 * Turns each terminal event into at most one action for the dialog manager. handle() lets
 * respond() choose the answer, then expect() notes where that action should leave the focus. The
 * next show() compares the new view with this note: a difference means the dialog moved the focus
 * itself. The class never changes a view; the text and focus it works from are those of the view
 * passed in.
 */
#include "terminal/dialog_input.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "plaintx_resource_ids.h"
#include "terminal/control_kind.h"

namespace ptx::host {

namespace {

DialogResponse wait() { return {}; }

DialogResponse act(uint16_t kind, int id, const std::string& text = {}) {
    DialogResponse r;
    r.kind = DialogResponse::Kind::Act;
    r.action.kind = kind;
    r.action.id = static_cast<int16_t>(id);
    // The copy stops one byte short and the action starts zeroed, so the text stays terminated;
    // anything longer is cut.
    std::strncpy(r.action.text, text.c_str(), PTX_ACTION_TEXT_MAX - 1);
    return r;
}

int focused_index(const PtxDialogView& view) {
    for (uint16_t i = 0; i < view.count; ++i) {
        if (view.controls[i].focused != 0) return i;
    }
    return -1;
}

const PtxControlView* find(const PtxDialogView& view, int id) {
    for (uint16_t i = 0; i < view.count; ++i) {
        if (view.controls[i].id == id) return &view.controls[i];
    }
    return nullptr;
}

// The next control that takes the focus after index `from` (-1: before the
// first), stepping by `step`; only tab stops when tabStops is set.
int step_focus(const PtxDialogView& view, int from, int step, bool tabStops) {
    const int n = view.count;
    // With no focus, a forward search starts at -1 and tries index 0 first; a backward one starts
    // at n and tries n - 1 first.
    if (from < 0) from = step > 0 ? -1 : n;
    // The last step comes back to the starting control, so a lone candidate finds itself. An empty
    // view skips the loop and never divides by zero.
    for (int k = 1; k <= n; ++k) {
        // The remainder of a negative number is negative in C++, hence the added n: of five
        // controls, one step back from 0 gives -1, then 4.
        const int i = ((from + step * k) % n + n) % n;
        const PtxControlView& c = view.controls[i];
        if (takes_focus(c) && (!tabStops || is_tab_stop(c))) return i;
    }
    return -1;
}

DialogResponse move_focus(const PtxDialogView& view, int step, bool tabStops) {
    const int from = focused_index(view);
    const int to = step_focus(view, from, step, tabStops);
    // No action when the focus has nowhere else to go.
    if (to < 0 || to == from) return wait();
    return act(PTX_ACTION_FOCUS, view.controls[to].id);
}

// Falls back to the OK id when no button in the view has the default style.
int default_button(const PtxDialogView& view) {
    for (uint16_t i = 0; i < view.count; ++i) {
        if (kind_of(view.controls[i]) == ControlKind::DefaultButton) return view.controls[i].id;
    }
    return PTX_IDOK;
}

// Presses the dialog's own Cancel while that can take the focus; otherwise answers Leave, which
// needs no control.
DialogResponse cancel(const PtxDialogView& view) {
    const PtxControlView* c = find(view, PTX_IDCANCEL);
    if (c != nullptr && takes_focus(*c)) return act(PTX_ACTION_CLICK, PTX_IDCANCEL);
    DialogResponse r;
    r.kind = DialogResponse::Kind::Leave;
    return r;
}

DialogResponse too_small(const PtxDialogView& view, const InputEvent& event) {
    if (event.kind != InputEvent::Kind::Key) return wait();
    if (event.key != Key::Escape && event.key != Key::Interrupt && event.key != Key::Enter) return wait();
    DialogResponse r = cancel(view);
    // Set for a Cancel click and for Leave alike, so the reason goes along with either.
    r.tooSmall = true;
    return r;
}

}  // namespace

void DialogInput::show(const PtxDialogView& view) {
    const int focus = focused_index(view);
    const bool has = focus >= 0;
    // The 0 is only a filler; hadFocus_ tells no focus from a control whose id is 0.
    const int id = has ? view.controls[focus].id : 0;
    // The focus is elsewhere than the last action left it: the dialog moved
    // it (to the field, after a number it refused). A field that gets the
    // focus so shows its text selected, so that typing starts afresh.
    if (!has) {
        selected_ = false;
    } else if (!hadFocus_ || id != focusId_) {
        // When the focus is where it was expected, selected_ keeps its value, so a redraw in the
        // middle of typing does not select the text again.
        selected_ = view.controls[focus].classId == PTX_CLASS_EDIT;
    }
    hadFocus_ = has;
    focusId_ = id;
}

DialogResponse DialogInput::expect(const PtxDialogView& view, DialogResponse r) {
    if (r.kind != DialogResponse::Kind::Act) return r;
    // A click or a move gives the control the focus (the dialog may move it
    // on); typing leaves it in the field.
    hadFocus_ = true;
    // Noted before the dialog acts, so that the next show() takes a move to this control as
    // expected.
    focusId_ = r.action.id;
    const PtxControlView* target = find(view, r.action.id);
    if (r.action.kind == PTX_ACTION_FOCUS) selected_ = target != nullptr && target->classId == PTX_CLASS_EDIT;
    // Without this, each new character would replace the one before: 1 then 2 would leave 2 and
    // not 12.
    if (r.action.kind == PTX_ACTION_TYPE) selected_ = false;
    return r;
}

// Builds the field's whole new text from the view's and sends that, not the single keystroke. A
// null text counts as empty.
DialogResponse DialogInput::edit(const PtxControlView& field, int width, const InputEvent& event) {
    std::string text = field.text != nullptr ? field.text : "";
    const bool replace = selected_;
    if (event.kind == InputEvent::Kind::Char) {
        // Cleared before the room is measured, so typing over a selected text works even in a full
        // field.
        if (replace) text.clear();
        // The smaller of the field's cells and the action's limit: at width 3, "12" can grow to
        // "123" and a fourth character is dropped.
        const auto room = static_cast<std::size_t>(std::min(width, PTX_ACTION_TEXT_MAX - 1));
        if (text.size() >= room) return wait();  // the field is full
        text.push_back(event.ch);
    } else if (event.key == Key::Backspace) {
        if (replace) {
            text.clear();
        } else if (!text.empty()) {
            text.pop_back();
        } else {
            return wait();
        }
    } else {  // Delete, Ctrl-U
        text.clear();
    }
    return act(PTX_ACTION_TYPE, field.id, text);
}

DialogResponse DialogInput::mouse(const PtxDialogView& view, const DialogLayout& layout, const InputEvent& event) {
    const int at = control_at(view, layout, event.row, event.col);
    if (event.kind == InputEvent::Kind::MousePress) {
        // Remembers an index into the view; a press on a static, a disabled control or nothing
        // leaves -1, which no release can match.
        pressed_ = at >= 0 && takes_focus(view.controls[at]) ? at : -1;
        return wait();
    }
    // Released: a click only where the button went down.
    const int pressed = pressed_;
    pressed_ = -1;
    // Asked again at the release, since the dialog may have disabled the control after the press.
    if (at < 0 || at != pressed || !takes_focus(view.controls[at])) return wait();
    const PtxControlView& c = view.controls[at];
    // A click in the field that already has the focus does nothing, so a selection there stays.
    if (c.classId == PTX_CLASS_EDIT) return c.focused != 0 ? wait() : act(PTX_ACTION_FOCUS, c.id);
    return act(PTX_ACTION_CLICK, c.id);
}

DialogResponse DialogInput::handle(const PtxDialogView& view, const DialogLayout& layout, const InputEvent& event) {
    return expect(view, respond(view, layout, event));
}

DialogResponse DialogInput::respond(const PtxDialogView& view, const DialogLayout& layout, const InputEvent& event) {
    if (event.kind == InputEvent::Kind::Resize) {
        pressed_ = -1;  // the controls are elsewhere now
        return wait();
    }
    // Stands before the mouse and key rules, so a dialog that does not fit gets no clicks or
    // edits.
    if (!layout.fits) return too_small(view, event);
    if (event.kind == InputEvent::Kind::MousePress || event.kind == InputEvent::Kind::MouseRelease) {
        return mouse(view, layout, event);
    }
    const int focus = focused_index(view);
    const PtxControlView* fc = focus >= 0 ? &view.controls[focus] : nullptr;
    const bool inField = fc != nullptr && fc->classId == PTX_CLASS_EDIT && !is_disabled(*fc);
    if (event.kind == InputEvent::Kind::Char) {
        // The field comes before the Space rule below, so a blank typed there is text and not a
        // press. The layout holds its controls in the view's order, so one index serves both.
        if (inField) return edit(*fc, layout.controls[static_cast<std::size_t>(focus)].width, event);
        if (event.ch == ' ' && fc != nullptr && takes_focus(*fc)) return act(PTX_ACTION_CLICK, fc->id);
        return wait();
    }
    switch (event.key) {
    case Key::Tab: return move_focus(view, +1, true);
    case Key::BackTab: return move_focus(view, -1, true);
    case Key::Down:
    case Key::Right: return move_focus(view, +1, false);
    case Key::Up:
    case Key::Left: return move_focus(view, -1, false);
    case Key::Enter:
        // A focused check box is no push button, so Enter on it goes to the default button.
        if (fc != nullptr && is_push_button(*fc) && takes_focus(*fc)) return act(PTX_ACTION_CLICK, fc->id);
        return act(PTX_ACTION_CLICK, default_button(view));
    case Key::Escape:
    case Key::Interrupt: return cancel(view);
    case Key::Backspace:
    case Key::Delete:
    case Key::ClearField:
        // Outside an enabled field the editing keys do nothing.
        if (inField) return edit(*fc, layout.controls[static_cast<std::size_t>(focus)].width, event);
        return wait();
    }
    return wait();
}

}  // namespace ptx::host
