/*
 * Keeps at most one import open per session and pairs each successful open with one close.
 * UserInstallation must outlive the import calls that may use its user or prompt, as its
 * destructor clears both.
 */
#include "module/import_session.h"

#include <cstring>

namespace ptx::host {

uint16_t ImportSession::open(std::string_view ansiName) {
    close();
    FileSpec spec{};
    // A name cut to fit would name another file.
    if (ansiName.empty() || ansiName.size() > sizeof(spec.fullName) - 1 ||
        ansiName.find('\0') != std::string_view::npos) {
        return kNameDoesNotFit;
    }
    // The size check left at least one byte over in the zeroed record, so the copied name stays
    // terminated.
    std::memcpy(spec.fullName, ansiName.data(), ansiName.size());
    uint16_t handle = 0;
    const uint16_t status = api_.openTextImport(&spec, &handle, nullptr, 0);
    if (status == 0) {
        handle_ = handle;
        open_ = true;
    }
    return status;
}

uint16_t ImportSession::next(uint8_t* buffer, uint16_t size) {
    return api_.getTextImportToken(handle_, buffer, size);
}

void ImportSession::close() {
    // Guarded by open_, so repeated calls, or one after a failed open, do nothing.
    if (open_) api_.closeTextImport(handle_);
    open_ = false;
    handle_ = 0;
}

UserInstallation::UserInstallation(const FilterApi& api, const PtxUser* user, PtxFilePrompt prompt,
                                   void* promptCtx)
    : api_(api) {
    api_.setUser(user);
    api_.setFilePrompt(prompt, promptCtx);
}

UserInstallation::~UserInstallation() {
    api_.setUser(nullptr);
    api_.setFilePrompt(nullptr, nullptr);
}

}  // namespace ptx::host
