/*
 * Compares where the ELF header, the header tables and the loadable segments end with the size of
 * the file. check_elf_file recognises ELF by its magic bytes and picks the 32- or 64-bit form of
 * missing_part, whose phrase, empty when nothing is missing, goes into the error text. A path that
 * cannot be opened or is not a regular file passes.
 */
#include "module/elf_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace ptx::host {

namespace {

bool read_at(int fd, void* data, std::size_t n, uint64_t offset) {
    return ::pread(fd, data, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

// The first part of the file its headers say is missing, or empty.
template <class Ehdr, class Phdr>
std::string missing_part(int fd, uint64_t size) {
    Ehdr eh{};
    if (size < sizeof eh || !read_at(fd, &eh, sizeof eh, 0)) return "its ELF header is cut short";
    // Widened to 64 bits so that a 32-bit header's sum cannot wrap: offset 64 with 13 entries of
    // 56 bytes ends at 792.
    const uint64_t phEnd = static_cast<uint64_t>(eh.e_phoff) + uint64_t{eh.e_phnum} * eh.e_phentsize;
    if (eh.e_phnum > 0 && (eh.e_phentsize < sizeof(Phdr) || phEnd > size)) return "its program headers are cut short";
    const uint64_t shEnd = static_cast<uint64_t>(eh.e_shoff) + uint64_t{eh.e_shnum} * eh.e_shentsize;
    if (eh.e_shoff != 0 && shEnd > size) return "its section headers are cut short";
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Phdr ph{};
        if (!read_at(fd, &ph, sizeof ph, eh.e_phoff + uint64_t{i} * eh.e_phentsize)) return "cannot be read";
        // Uses p_filesz, not p_memsz, since zero-filled memory takes no room in the file. Offset
        // 4096 with 1000 bytes ends at 5096, which a file of exactly 5096 bytes still holds.
        if (ph.p_type == PT_LOAD && static_cast<uint64_t>(ph.p_offset) + ph.p_filesz > size) {
            return "a segment ends at byte " + std::to_string(static_cast<uint64_t>(ph.p_offset) + ph.p_filesz);
        }
    }
    return {};
}

}  // namespace

bool check_elf_file(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // the loader says why
    struct stat st{};
    unsigned char ident[EI_NIDENT] = {};
    const bool elf = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, ident, SELFMAG, 0) == SELFMAG &&
                     std::memcmp(ident, ELFMAG, SELFMAG) == 0;
    std::string missing;
    if (elf) {
        const auto size = static_cast<uint64_t>(st.st_size);
        if (::pread(fd, ident, EI_NIDENT, 0) != EI_NIDENT) missing = "its ELF header is cut short";
        else if (ident[EI_CLASS] == ELFCLASS64) missing = missing_part<Elf64_Ehdr, Elf64_Phdr>(fd, size);
        else missing = missing_part<Elf32_Ehdr, Elf32_Phdr>(fd, size);
        // Recognised by the opening words of missing_part's phrase, so the two must change
        // together.
        if (!missing.empty() && missing.rfind("a segment", 0) == 0) {
            missing += ", but the file has only " + std::to_string(size) + " bytes";
        }
    }
    ::close(fd);
    if (missing.empty()) return true;
    *error = "the filter module " + path + " is damaged (" + missing + "): install it again";
    return false;
}

}  // namespace ptx::host
