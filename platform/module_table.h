// The module table: a module registers its name and its resources when it
// loads; GetModuleHandle finds it by name, case-insensitively.
#pragma once

#include <cstdint>

#include "win_types.h"

namespace ptx::plat {

struct DialogItemTemplate {
    int16_t id;
    uint16_t classId;  // PTX_CLASS_* of plaintx.h
    const char* text;  // ANSI
    int16_t x, y, cx, cy;
    uint32_t style;
};

struct DialogTemplate {
    uint16_t resourceId;
    int16_t x, y, cx, cy;
    uint32_t style;
    const char* caption;  // may be empty
    uint16_t count;
    const DialogItemTemplate* items;
};

struct StringResource {
    uint16_t id;
    const char* text;  // ANSI
};

struct ModuleResources {
    const DialogTemplate* dialogs;
    uint16_t dialogCount;
    const StringResource* strings;
    uint16_t stringCount;
};

// Registers a module; returns its handle (also its instance handle), 0 when
// the table is full. Registering the same name again returns the old handle.
HMODULE register_module(const char* name, const ModuleResources* resources);
void unregister_module(HMODULE module);
const ModuleResources* module_resources(HINSTANCE instance);

}  // namespace ptx::plat

HMODULE GetModuleHandle(const char* name);  // 0 when no module of that name
