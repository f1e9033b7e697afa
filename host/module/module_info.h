// The module's properties as the build wrote them into the library file
// (ELF section .plaintx_module, "key=value" lines): name, description, kind,
// heap size, data, and the exports with their ordinals.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ptx::host {

struct ModuleInfo {
    std::string name;
    std::string description;
    std::string exetype;
    std::string heapsize;
    std::string data;
    std::vector<std::pair<int, std::string>> exports;  // ordinal, name
    std::vector<std::pair<std::string, std::string>> other;  // keys this host does not know
};

inline constexpr const char* kModuleSection = ".plaintx_module";

// The raw bytes of a section of an ELF file; nullopt (with *error) when the
// file is no ELF file or has no such section.
std::optional<std::string> read_elf_section(const std::string& path, const std::string& section, std::string* error);

ModuleInfo parse_module_info(const std::string& text);

}  // namespace ptx::host
