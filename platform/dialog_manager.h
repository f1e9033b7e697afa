// The dialog manager: modal dialogs built from a module's templates, their
// controls, message boxes and string resources. The user who clicks and
// types is the one the host installed (ptxplat_set_user in plaintx.h).
#pragma once

#include <cstdint>

#include "win_types.h"

using DLGPROC = int16_t (*)(HWND hDlg, uint16_t message, uint16_t wParam, int32_t lParam);

// Runs the dialog of template `templateId` of hInstance modally. Returns the
// value given to EndDialog, or -1 when the dialog cannot be created (no
// template, no user installed).
int16_t DialogBox(HINSTANCE hInstance, uint16_t templateId, HWND hWndParent, DLGPROC proc);
void EndDialog(HWND hDlg, int16_t result);

HWND GetDlgItem(HWND hDlg, int16_t id);
BOOL16 EnableWindow(HWND hWnd, BOOL16 enable);  // returns whether it was disabled
HWND SetFocus(HWND hWnd);                       // returns the previous focus
void CheckDlgButton(HWND hDlg, int16_t id, uint16_t check);
uint16_t IsDlgButtonChecked(HWND hDlg, int16_t id);
void SetDlgItemInt(HWND hDlg, int16_t id, uint16_t value, BOOL16 bSigned);
uint16_t GetDlgItemInt(HWND hDlg, int16_t id, BOOL16* lpTranslated, BOOL16 bSigned);
HWND GetActiveWindow();
uint16_t GetWindowWord(HWND hWnd, int16_t index);  // GWW_HINSTANCE
int16_t LoadString(HINSTANCE hInstance, uint16_t id, char* buffer, int16_t bufferMax);
int16_t MessageBox(HWND hWndOwner, const char* text, const char* caption, uint16_t type);
