// What a control of the dialog manager's view is, as the terminal draws and
// drives it: worked out from its class and window style.
#pragma once

#include <cstdint>

#include "plaintx.h"

namespace ptx::host {

enum class ControlKind { Label, Rule, CheckBox, PushButton, DefaultButton, Field, Other };

namespace style {
inline constexpr uint32_t kTabStop = 0x00010000u;   // WS_TABSTOP
inline constexpr uint32_t kTypeMask = 0x0000000Fu;  // BS_* and SS_* types
inline constexpr uint32_t kPushButton = 0x0u;
inline constexpr uint32_t kDefPushButton = 0x1u;
inline constexpr uint32_t kCheckBox = 0x2u;
inline constexpr uint32_t kAutoCheckBox = 0x3u;
inline constexpr uint32_t kBlackRect = 0x4u;
}  // namespace style

inline ControlKind kind_of(const PtxControlView& c) {
    const uint32_t type = c.style & style::kTypeMask;
    switch (c.classId) {
    case PTX_CLASS_STATIC: return type == style::kBlackRect ? ControlKind::Rule : ControlKind::Label;
    case PTX_CLASS_EDIT: return ControlKind::Field;
    case PTX_CLASS_BUTTON:
        if (type == style::kCheckBox || type == style::kAutoCheckBox) return ControlKind::CheckBox;
        if (type == style::kPushButton) return ControlKind::PushButton;
        if (type == style::kDefPushButton) return ControlKind::DefaultButton;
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

inline bool is_tab_stop(const PtxControlView& c) { return (c.style & style::kTabStop) != 0; }

}  // namespace ptx::host
