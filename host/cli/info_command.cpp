// plaintx info: what the filter module says about itself.
#include <dlfcn.h>

#include <iostream>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/printable.h"
#include "module/module_info.h"
#include "module/module_loader.h"

namespace ptx::host {

// The answers come from two places: a section of the module's file, read from disk by its path,
// and one call into the loaded module. A section that cannot be read ends with the same status as
// a module that is not found.
int run_info_command(const CommandLine& cl) {
    std::string error;
    const auto module = find_module(cl.modulePath, &error);
    if (!module) {
        say(error);
        return kExitNoModule;
    }
    const auto section = read_elf_section(module->path(), kModuleSection, &error);
    if (!section) {
        say(error);
        return kExitNoModule;
    }
    const ModuleInfo info = parse_module_info(*section);
    std::cout << "Module:       " << info.name << "\n"
              << "Description:  " << info.description << "\n";
    // Name and description are printed even when empty; these three lines appear only when the
    // section gave a value.
    if (!info.exetype.empty()) std::cout << "Kind:         " << info.exetype << "\n";
    if (!info.data.empty()) std::cout << "Data:         " << info.data << "\n";
    if (!info.heapsize.empty()) std::cout << "Heap size:    " << info.heapsize << " bytes\n";
    // With null for the other arguments, only the return value matters: 1 is reported as served,
    // another value as not served.
    const int16_t v2 = module->api().getFilterInfo(PLAINTX_INTERFACE_VERSION, nullptr, nullptr, nullptr);
    std::cout << "Interface:    version " << PLAINTX_INTERFACE_VERSION << (v2 == 1 ? " (served)" : " (not served)")
              << "\n";
    std::cout << "Exports:\n";
    for (const auto& [ordinal, name] : info.exports) std::cout << "  " << ordinal << "  " << name << "\n";
    for (const auto& [key, value] : info.other) std::cout << key << ": " << value << "\n";
    std::cout << "File:         " << module->path() << "\n";
    return kExitOk;
}

}  // namespace ptx::host
