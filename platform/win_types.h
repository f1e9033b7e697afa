// Types and constants of the old Windows and DOS services that this layer
// stands in for. Sizes are those of the 16-bit originals.
#pragma once

#include <cstdint>

using HWND = uint16_t;       // window handle; 0 = none
using HINSTANCE = uint16_t;  // module instance handle; 0 = none
using HMODULE = uint16_t;
using HFILE = int16_t;       // DOS handle, or HFILE_ERROR
using BOOL16 = int16_t;

inline constexpr HFILE HFILE_ERROR = -1;

// Window messages the dialog manager sends.
inline constexpr uint16_t WM_INITDIALOG = 0x0110;
inline constexpr uint16_t WM_COMMAND = 0x0111;

inline constexpr int16_t GWW_HINSTANCE = -6;

inline constexpr uint16_t MB_OK = 0x0000;
inline constexpr uint16_t MB_RETRYCANCEL = 0x0005;
inline constexpr uint16_t MB_ICONEXCLAMATION = 0x0030;
inline constexpr uint16_t MB_SYSTEMMODAL = 0x1000;
inline constexpr int16_t IDOK = 1;
inline constexpr int16_t IDCANCEL = 2;
inline constexpr int16_t IDRETRY = 4;

// Window and control styles used by dialog templates.
#include "window_styles.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "records are laid out low byte first; only little-endian targets are supported");
