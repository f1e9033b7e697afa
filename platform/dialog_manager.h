// The dialog manager: modal dialogs built from a module's templates. The
// user who clicks and types is the one the host installed (ptxplat_set_user
// in plaintx.h). Their controls, message boxes and string resources are
// units of their own, included here for a dialog procedure's use.
#pragma once

#include <cstdint>

#include "dialog_controls.h"
#include "message_box.h"
#include "string_resources.h"
#include "win_types.h"

using DLGPROC = int16_t (*)(HWND hDlg, uint16_t message, uint16_t wParam, int32_t lParam);

// Runs the dialog of template `templateId` of hInstance modally. Returns the
// value given to EndDialog, or -1 when the dialog cannot be created (no
// template, no user installed).
int16_t DialogBox(HINSTANCE hInstance, uint16_t templateId, HWND hWndParent, DLGPROC proc);
void EndDialog(HWND hDlg, int16_t result);

HWND GetActiveWindow();
uint16_t GetWindowWord(HWND hWnd, int16_t index);  // GWW_HINSTANCE
