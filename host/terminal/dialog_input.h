// The rules of the options dialog at the terminal: how keys and the mouse
// move the focus, check boxes, press buttons and edit the number field, as
// actions for the dialog manager. No curses here: a table of (view, events)
// cases drives it.
//
// - Tab and Shift-Tab go through the tab stops, the arrow keys through every
//   control that takes the focus; disabled controls and statics are passed.
// - Space presses the focused button or check box; Enter the focused push
//   button, else the default one; Esc and Ctrl-C press Cancel.
// - A click is the button going down and coming up on the same control (a
//   press dragged off a control is no click); a disabled control takes none.
// - The number field holds what fits in its place. When the focus comes to
//   it (Tab, a click on its box, the dialog sending it back after a refused
//   number) its text stands selected, and typing replaces it.
// - On a screen too small for the dialog nothing but Esc, Ctrl-C and Enter
//   (all of them Cancel) and a change of size count.
#pragma once

#include <cstdint>

#include "plaintx.h"
#include "terminal/dialog_layout.h"
#include "terminal/input_event.h"

namespace ptx::host {

struct DialogResponse {
    enum class Kind {
        Wait,  // nothing for the dialog: draw again and read on
        Act,   // give `action` to the dialog manager
        Leave  // the person has gone: the dialog manager cancels
    } kind = Kind::Wait;
    PtxDialogAction action{};
    bool tooSmall = false;  // cancelled because the screen cannot hold the dialog
};

class DialogInput {
public:
    // A fresh view from the dialog manager. Where its focus is, against the
    // last view's, decides whether the field's text stands selected.
    void show(const PtxDialogView& view);
    // One event against the view last shown, laid out on the screen.
    DialogResponse handle(const PtxDialogView& view, const DialogLayout& layout, const InputEvent& event);
    // The focused field's text is selected: drawn so, replaced by typing.
    bool selected() const { return selected_; }

private:
    DialogResponse respond(const PtxDialogView& view, const DialogLayout& layout, const InputEvent& event);
    DialogResponse expect(const PtxDialogView& view, DialogResponse response);
    DialogResponse edit(const PtxControlView& field, int width, const InputEvent& event);
    DialogResponse mouse(const PtxDialogView& view, const DialogLayout& layout, const InputEvent& event);

    int focusId_ = 0;  // where the focus is, or will be after the last action
    bool hadFocus_ = false;
    bool selected_ = false;
    int pressed_ = -1;  // the control the mouse button went down on
};

}  // namespace ptx::host
