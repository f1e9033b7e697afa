/*
 * Replays the same stored actions for each import through a fresh ScriptedUser, which messages()
 * and ran_out() query until the next one replaces it.
 */
#include "module/dialog_source.h"

namespace ptx::host {

const PtxUser* ScriptedDialog::begin_import() {
    user_ = std::make_unique<ScriptedUser>(actions_);
    view_ = user_->user();
    return &view_;
}

std::vector<RecordedMessage> ScriptedDialog::messages() const {
    return user_ ? user_->messages() : std::vector<RecordedMessage>{};
}

bool ScriptedDialog::ran_out() const { return user_ && user_->ranOut(); }

}  // namespace ptx::host
