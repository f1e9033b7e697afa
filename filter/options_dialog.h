// The options dialog: asks how the file is to be converted.
#pragma once

#include <cstdint>

#include "filter.h"

// The ImportSelect of the dialog that is running. Module-wide, so one
// options dialog can be in progress at a time; it means nothing once
// SetupDialog has returned.
extern ImportSelect* gpSelect;

// Runs the dialog: 1 on OK (the choices copied into pState, the preamble
// armed), 0 on Cancel or without the module, -1 when the dialog cannot be
// created.
int16_t SetupDialog(ImportState* pState);
// Every choice off.
void InitGlobals(ImportSelect* pSelect);
// 1 after telling the user that nbrSpaces is out of range, else 0.
uint16_t CheckNbrSpaces(uint16_t hDlg, uint16_t nbrSpaces);
// The dialog procedure (exported).
int16_t DispDialog(uint16_t hDlg, uint16_t message, uint16_t wParam, int32_t lParam);
