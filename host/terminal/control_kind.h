// What a control of the dialog manager's view is, as the terminal draws and
// drives it: worked out from its class and window style.
#pragma once

#include <cstdint>

#include "plaintx.h"
#include "window_styles.h"

namespace ptx::host {

enum class ControlKind { Label, Rule, CheckBox, PushButton, DefaultButton, Field, Other };

inline ControlKind kind_of(const PtxControlView& c) {
    const uint32_t type = c.style & kControlTypeMask;
    switch (c.classId) {
    case PTX_CLASS_STATIC: return type == SS_BLACKRECT ? ControlKind::Rule : ControlKind::Label;
    case PTX_CLASS_EDIT: return ControlKind::Field;
    case PTX_CLASS_BUTTON:
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) return ControlKind::CheckBox;
        if (type == BS_PUSHBUTTON) return ControlKind::PushButton;
        if (type == BS_DEFPUSHBUTTON) return ControlKind::DefaultButton;
        return ControlKind::Other;
    default: return ControlKind::Other;
    }
}

inline bool is_push_button(const PtxControlView& c) {
    const ControlKind k = kind_of(c);
    return k == ControlKind::PushButton || k == ControlKind::DefaultButton;
}

// The view's enabled flag, not the template's WS_DISABLED: the dialog enables
// and disables its controls as it runs.
inline bool is_disabled(const PtxControlView& c) { return c.enabled == 0; }

// Statics never take the focus, nor does a disabled control.
inline bool takes_focus(const PtxControlView& c) { return c.classId != PTX_CLASS_STATIC && !is_disabled(c); }

inline bool is_tab_stop(const PtxControlView& c) { return (c.style & WS_TABSTOP) != 0; }

}  // namespace ptx::host
