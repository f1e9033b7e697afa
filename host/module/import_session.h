// One import as the host contract has it: open, tokens until the end of the
// file or an error, and a close that always comes (also when the host stops
// early), since the filter's state lives until CLOSETEXTIMPORT.
#pragma once

#include <cstdint>
#include <string_view>

#include "module/module_loader.h"

namespace ptx::host {

// The host's own status for a name the filter's file record cannot hold;
// the filter's statuses are all below it.
inline constexpr uint16_t kNameDoesNotFit = 0xFFFE;

class ImportSession {
public:
    explicit ImportSession(const FilterApi& api) : api_(api) {}
    ImportSession(const ImportSession&) = delete;
    ImportSession& operator=(const ImportSession&) = delete;
    ~ImportSession() { close(); }

    // ansiName: the arranged name, code page 1252, at most 123 bytes (see
    // ArrangedName). Returns 0 or the status; a name that does not fit is
    // refused with kNameDoesNotFit. After a failure nothing is open.
    uint16_t open(std::string_view ansiName);
    // One token into buffer[0, size).
    uint16_t next(uint8_t* buffer, uint16_t size);
    void close();
    bool is_open() const { return open_; }

private:
    const FilterApi& api_;
    uint16_t handle_ = 0;
    bool open_ = false;
};

// Installs a dialog user (or none) and a file prompt for the lifetime of the
// object, and takes them away again, so that the module never calls back into
// an object that is gone.
class UserInstallation {
public:
    UserInstallation(const FilterApi& api, const PtxUser* user, PtxFilePrompt prompt, void* promptCtx);
    ~UserInstallation();
    UserInstallation(const UserInstallation&) = delete;
    UserInstallation& operator=(const UserInstallation&) = delete;

private:
    const FilterApi& api_;
};

}  // namespace ptx::host
