// The windows of the running dialogs, as the dialog manager's units share
// them: each modal dialog and its controls, found by window handle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialog_manager.h"
#include "module_table.h"
#include "plaintx.h"
#include "win_types.h"

namespace ptx::plat::dlg {

// Notification codes carried in the high word of WM_COMMAND's lParam.
inline constexpr uint16_t BN_CLICKED = 0x0000;
inline constexpr uint16_t EN_SETFOCUS = 0x0100;
inline constexpr uint16_t EN_KILLFOCUS = 0x0200;
inline constexpr uint16_t EN_CHANGE = 0x0300;

// Room kept in every control's text so that a user's typing (at most
// PTX_ACTION_TEXT_MAX bytes) or a number never allocates while the dialog runs.
inline constexpr std::size_t kTextReserve = PTX_ACTION_TEXT_MAX + 1;

struct Control {
    HWND hwnd = 0;
    int16_t id = 0;
    uint16_t classId = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string text;
    uint16_t checked = 0;
    bool enabled = true;
};

struct Dialog {
    HWND hwnd = 0;  // controls follow as hwnd + 1, hwnd + 2, ...
    HINSTANCE instance = 0;
    HWND owner = 0;
    DLGPROC proc = nullptr;
    const DialogTemplate* tmpl = nullptr;
    std::vector<Control> controls;        // creation order; never resized once built
    std::vector<PtxControlView> views;    // the user's view, rebuilt in place
    int focus = -1;                       // index into controls, -1 for none
    bool enabled = true;
    bool ended = false;
    int16_t result = 0;
};

struct WindowRef {
    Dialog* dialog = nullptr;
    Control* control = nullptr;  // null when the handle is the dialog itself
};

// Any window of a running dialog; both fields null for an unknown handle.
WindowRef find_window(HWND hWnd);
// The running dialog whose own handle is hDlg, or null.
Dialog* find_dialog(HWND hDlg);
// The first control of dialog hDlg with the given id, or null.
Control* find_item(HWND hDlg, int16_t id);
// The innermost running dialog, or null.
Dialog* active_dialog();

// Moves the focus of d to control `index` (-1: nowhere), telling an edit
// field that loses or gains it. Returns the window that had it, or 0.
HWND move_focus(Dialog& d, int index);
int index_of(const Dialog& d, const Control& c);
bool takes_focus(const Control& c);  // enabled, and not a static

// WM_COMMAND from control c (or from id alone when c is null).
void send_command(Dialog& d, int16_t id, const Control* c, uint16_t code);

}  // namespace ptx::plat::dlg
