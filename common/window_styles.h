// The window and control style bits of dialog templates, as the resource
// compiler writes them, the dialog manager creates controls with them, and a
// host reads them from the dialog's view to draw each control as it is.
#pragma once

#include <cstdint>

inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t WS_CHILD = 0x40000000u;
inline constexpr uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr uint32_t WS_DISABLED = 0x08000000u;
inline constexpr uint32_t WS_BORDER = 0x00800000u;
inline constexpr uint32_t WS_DLGFRAME = 0x00400000u;
inline constexpr uint32_t WS_GROUP = 0x00020000u;
inline constexpr uint32_t WS_TABSTOP = 0x00010000u;

// The low four bits of a button's or a static's style are its type.
inline constexpr uint32_t kControlTypeMask = 0x0000000Fu;
inline constexpr uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr uint32_t BS_CHECKBOX = 0x2;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr uint32_t SS_LEFT = 0x0;
inline constexpr uint32_t SS_BLACKRECT = 0x4;
inline constexpr uint32_t ES_LEFT = 0x0;
