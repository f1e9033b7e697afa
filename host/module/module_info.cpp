/*
 * Reads a whole ELF file into memory, cuts one named section out of it and, separately, parses
 * text of key=value lines into a ModuleInfo. read_elf_section checks the magic and picks the 32-
 * or 64-bit form of find_section, which tests offsets against the file size before using them.
 * parse_module_info reports no errors: lines without '=' are skipped and unknown keys are kept in
 * other.
 */
#include "module/module_info.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace ptx::host {

namespace {

template <class Ehdr, class Shdr>
std::optional<std::string> find_section(const std::string& file, const std::string& section, std::string* error) {
    // Subtracts rather than adds, so that a huge offset or length cannot wrap: with 100 bytes,
    // offset 90 and length 20, the test is 20 <= 10 and fails.
    auto fits = [&](uint64_t off, uint64_t len) { return off <= file.size() && len <= file.size() - off; };
    if (!fits(0, sizeof(Ehdr))) {
        *error = "truncated ELF header";
        return std::nullopt;
    }
    Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (eh.e_shentsize != sizeof(Shdr) || !fits(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Shdr)) ||
        eh.e_shstrndx >= eh.e_shnum) {
        *error = "no readable section table";
        return std::nullopt;
    }
    auto header = [&](std::size_t i) {
        Shdr sh;
        // Copied out because the table may lie at any offset in the string, aligned for Shdr or
        // not.
        std::memcpy(&sh, file.data() + eh.e_shoff + i * sizeof(Shdr), sizeof sh);
        return sh;
    };
    const Shdr names = header(eh.e_shstrndx);
    if (!fits(names.sh_offset, names.sh_size)) {
        *error = "no readable section names";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        const Shdr sh = header(i);
        if (sh.sh_name >= names.sh_size) continue;
        const char* n = file.data() + names.sh_offset + sh.sh_name;
        const std::size_t room = names.sh_size - sh.sh_name;
        // If strnlen uses up the room, the name has no terminator inside the table, and comparing
        // it as a C string would run past the table's end.
        if (strnlen(n, room) == room || section != n) continue;
        // A SHT_NOBITS section has a size but no bytes in the file, so its range must not be cut
        // out.
        if (sh.sh_type == SHT_NOBITS || !fits(sh.sh_offset, sh.sh_size)) {
            *error = "the section " + section + " holds no data";
            return std::nullopt;
        }
        return file.substr(sh.sh_offset, sh.sh_size);
    }
    *error = "no section " + section;
    return std::nullopt;
}

// Drops CR, spaces and NULs at the end, but only spaces at the front.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\0')) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return s.substr(b);
}

}  // namespace

std::optional<std::string> read_elf_section(const std::string& path, const std::string& section, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        *error = path + " is not an ELF file";
        return std::nullopt;
    }
    std::optional<std::string> s;
    if (file[EI_CLASS] == ELFCLASS64) s = find_section<Elf64_Ehdr, Elf64_Shdr>(file, section, error);
    else s = find_section<Elf32_Ehdr, Elf32_Shdr>(file, section, error);
    if (!s) *error = path + ": " + *error;
    return s;
}

ModuleInfo parse_module_info(const std::string& text) {
    ModuleInfo info;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(at, end - at));
        // After a last line without a newline this is size + 1, which ends the loop.
        at = end + 1;
        const auto eq = line.find('=');
        if (line.empty() || eq == std::string::npos) continue;
        // Splits at the first '=', so the value may contain more of them. Spaces around it stay
        // part of the key or value.
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "name") info.name = value;
        else if (key == "description") info.description = value;
        else if (key == "exetype") info.exetype = value;
        else if (key == "heapsize") info.heapsize = value;
        else if (key == "data") info.data = value;
        else if (key == "export") {
            // "export=3 NAME" gives ordinal 3 and NAME. Without a space the whole value is parsed
            // as the number and the name stays empty; text that stoi rejects gives ordinal 0.
            const auto space = value.find(' ');
            int ordinal = 0;
            try {
                ordinal = std::stoi(value.substr(0, space));
            } catch (...) {
                ordinal = 0;
            }
            info.exports.emplace_back(ordinal, space == std::string::npos ? std::string() : trim(value.substr(space + 1)));
        } else {
            info.other.emplace_back(key, value);
        }
    }
    return info;
}

}  // namespace ptx::host
