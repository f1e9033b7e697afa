// The filter takes a file's name as ANSI text (in the ANSI page of the
// module's code-page pair, 1252 unless the host chose another) of at most 123
// characters. A name that does not fit (too long, or with characters that
// the page lacks, or bytes that are not UTF-8) is handed over as a
// short symbolic link to the file in a private directory of this process, so
// the file is neither copied nor renamed, and a removable disk's file is
// still looked up by its own name each time the filter opens it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "code_pages.h"

namespace ptx::host {

inline constexpr std::size_t kMaxAnsiName = 123;  // FileSpec.fullName less its zero

class ArrangedName {
public:
    // ansiCodePage: the ANSI page the module's platform reads names in (its
    // OEM/ANSI pair's). On failure (no private directory could be made)
    // returns nullopt and sets *error.
    static std::optional<ArrangedName> arrange(const std::string& path, std::string* error,
                                               uint16_t ansiCodePage = 1252);

    ArrangedName(ArrangedName&& other) noexcept;
    ArrangedName& operator=(ArrangedName&&) = delete;
    ArrangedName(const ArrangedName&) = delete;
    ~ArrangedName();

    const std::string& ansi() const { return ansi_; }  // for FileSpec.fullName

private:
    ArrangedName(std::string ansi, std::string link) : ansi_(std::move(ansi)), link_(std::move(link)) {}
    std::string ansi_;
    std::string link_;
};

// Removes this process's private directory now (it is otherwise removed when
// the process ends normally): for worker processes, which end with _exit.
void release_private_dir();

// Removes what runs that were killed outright (SIGKILL, a power cut) left in
// the temporary directory: their private directories and the links in them.
void remove_stale_private_dirs();

}  // namespace ptx::host
