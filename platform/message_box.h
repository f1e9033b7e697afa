// Message boxes, shown to the user the host installed.
#pragma once

#include <cstdint>

#include "win_types.h"

// Returns the button the user chose. With no user there is no one to show
// the box to: it cannot be created, and the result is 0, as for a box that
// could not be made. A null caption reads "Error".
int16_t MessageBox(HWND hWndOwner, const char* text, const char* caption, uint16_t type);
