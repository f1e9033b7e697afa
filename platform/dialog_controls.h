// The controls of a dialog: found by id, enabled, focused, checked, and
// numbers in their text.
#pragma once

#include <cstdint>

#include "win_types.h"

HWND GetDlgItem(HWND hDlg, int16_t id);
BOOL16 EnableWindow(HWND hWnd, BOOL16 enable);  // returns whether it was disabled
HWND SetFocus(HWND hWnd);                       // returns the previous focus
void CheckDlgButton(HWND hDlg, int16_t id, uint16_t check);
uint16_t IsDlgButtonChecked(HWND hDlg, int16_t id);
void SetDlgItemInt(HWND hDlg, int16_t id, uint16_t value, BOOL16 bSigned);
uint16_t GetDlgItemInt(HWND hDlg, int16_t id, BOOL16* lpTranslated, BOOL16 bSigned);
