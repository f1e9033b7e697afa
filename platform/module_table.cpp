// The module table. A handle is the slot number plus one, so 0 stays "none".
#include "module_table.h"

#include <strings.h>

#include <array>
#include <cstring>

namespace ptx::plat {
namespace {

constexpr std::size_t kModuleNameMax = 8;  // module names were at most eight characters

struct ModuleEntry {
    char name[kModuleNameMax + 1] = {};
    const ModuleResources* resources = nullptr;
    bool used = false;
};

std::array<ModuleEntry, 16> g_modules;

ModuleEntry* entry(uint16_t handle) {
    if (handle == 0 || handle > g_modules.size()) return nullptr;
    ModuleEntry& e = g_modules[handle - 1];
    return e.used ? &e : nullptr;
}

// Names are compared as the loader did: without regard to case, and only
// names that fit the table can be registered or found.
bool valid_name(const char* name) {
    return name != nullptr && name[0] != 0 && std::memchr(name, 0, kModuleNameMax + 1) != nullptr;
}

uint16_t find(const char* name) {
    if (!valid_name(name)) return 0;
    for (std::size_t i = 0; i < g_modules.size(); ++i) {
        if (g_modules[i].used && strcasecmp(g_modules[i].name, name) == 0) {
            return static_cast<uint16_t>(i + 1);
        }
    }
    return 0;
}

}  // namespace

HMODULE register_module(const char* name, const ModuleResources* resources) {
    if (!valid_name(name)) return 0;
    if (const uint16_t old = find(name)) {
        g_modules[old - 1].resources = resources;
        return old;
    }
    for (std::size_t i = 0; i < g_modules.size(); ++i) {
        ModuleEntry& e = g_modules[i];
        if (e.used) continue;
        std::strcpy(e.name, name);
        e.resources = resources;
        e.used = true;
        return static_cast<HMODULE>(i + 1);
    }
    return 0;
}

void unregister_module(HMODULE module) {
    if (ModuleEntry* e = entry(module)) *e = ModuleEntry{};
}

const ModuleResources* module_resources(HINSTANCE instance) {
    const ModuleEntry* e = entry(instance);
    return e == nullptr ? nullptr : e->resources;
}

}  // namespace ptx::plat

HMODULE GetModuleHandle(const char* name) { return ptx::plat::find(name); }
