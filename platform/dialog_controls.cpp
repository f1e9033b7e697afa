// The controls of a running dialog as a dialog procedure reaches them: by
// id, for check marks, numbers, enabled state and the focus. Calls naming a
// window that is not (or no longer) part of a running dialog do nothing and
// return 0.
#include "dialog_controls.h"

#include <cstdio>

#include "dialog_windows.h"

using namespace ptx::plat::dlg;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A decimal number with optional blanks before and after it, and for a
// signed read an optional minus sign before the digits. Anything else
// ("12abc", "", "1 2", a number out of range) is no number.
bool parse_number(const std::string& text, bool isSigned, uint16_t* value) {
    std::size_t i = 0, n = text.size();
    while (i < n && is_blank(text[i])) ++i;
    while (n > i && is_blank(text[n - 1])) --n;
    bool negative = false;
    if (isSigned && i < n && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == n) return false;
    const uint32_t limit = !isSigned ? 65535u : negative ? 32768u : 32767u;
    uint32_t v = 0;
    for (; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + static_cast<uint32_t>(text[i] - '0');
        if (v > limit) return false;
    }
    *value = static_cast<uint16_t>(negative ? 0u - v : v);
    return true;
}

}  // namespace

HWND GetDlgItem(HWND hDlg, int16_t id) {
    const Control* c = find_item(hDlg, id);
    return c != nullptr ? c->hwnd : 0;
}

BOOL16 EnableWindow(HWND hWnd, BOOL16 enable) {
    WindowRef r = find_window(hWnd);
    if (r.dialog == nullptr) return 0;
    if (r.control == nullptr) {
        const bool wasDisabled = !r.dialog->enabled;
        r.dialog->enabled = enable != 0;
        return wasDisabled ? 1 : 0;
    }
    Control& c = *r.control;
    const bool wasDisabled = !c.enabled;
    c.enabled = enable != 0;
    if (!c.enabled && r.dialog->focus == index_of(*r.dialog, c)) move_focus(*r.dialog, -1);
    return wasDisabled ? 1 : 0;
}

HWND SetFocus(HWND hWnd) {
    if (hWnd == 0) {
        Dialog* d = active_dialog();
        return d != nullptr ? move_focus(*d, -1) : 0;
    }
    WindowRef r = find_window(hWnd);
    if (r.control == nullptr || !takes_focus(*r.control)) return 0;
    return move_focus(*r.dialog, index_of(*r.dialog, *r.control));
}

void CheckDlgButton(HWND hDlg, int16_t id, uint16_t check) {
    Control* c = find_item(hDlg, id);
    if (c != nullptr && c->classId == PTX_CLASS_BUTTON) c->checked = check;
}

uint16_t IsDlgButtonChecked(HWND hDlg, int16_t id) {
    const Control* c = find_item(hDlg, id);
    return c != nullptr && c->classId == PTX_CLASS_BUTTON ? c->checked : 0;
}

void SetDlgItemInt(HWND hDlg, int16_t id, uint16_t value, BOOL16 bSigned) {
    Control* c = find_item(hDlg, id);
    if (c == nullptr) return;
    char digits[8];
    if (bSigned != 0) std::snprintf(digits, sizeof digits, "%d", static_cast<int>(static_cast<int16_t>(value)));
    else std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
    c->text = digits;  // within the room reserved at creation
}

uint16_t GetDlgItemInt(HWND hDlg, int16_t id, BOOL16* lpTranslated, BOOL16 bSigned) {
    const Control* c = find_item(hDlg, id);
    uint16_t value = 0;
    const bool ok = c != nullptr && parse_number(c->text, bSigned != 0, &value);
    if (lpTranslated != nullptr) *lpTranslated = ok ? 1 : 0;
    return ok ? value : 0;
}
