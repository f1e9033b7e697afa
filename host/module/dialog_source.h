// Who answers the filter's options dialog during an import: a script (the
// command line's options, or --dialog), the person at the terminal, or no
// one (then the filter cannot show its dialog and imports unconverted).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plaintx.h"
#include "scripted_user.h"

namespace ptx::host {

class DialogSource {
public:
    virtual ~DialogSource() = default;
    // The user to install for the next import (null: none), fresh each time.
    virtual const PtxUser* begin_import() = 0;
    // The file prompt of a removable disk; null: the re-open simply fails.
    virtual PtxFilePrompt file_prompt() { return nullptr; }
    virtual void* file_prompt_ctx() { return nullptr; }
    // The import's file as the user named it and as the filter sees it, so a
    // prompt can show the user's own name.
    virtual void naming(const std::string& /*display*/, const std::string& /*ansi*/) {}
    // The open has returned: whatever the dialog showed can go.
    virtual void end_import() {}
    // Message boxes the last import showed, in order.
    virtual std::vector<RecordedMessage> messages() const = 0;
    // The last import's dialog ended without the user's OK or Cancel: a
    // script that ran out, so it was cancelled for them.
    virtual bool ran_out() const { return false; }
};

class ScriptedDialog final : public DialogSource {
public:
    explicit ScriptedDialog(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {}
    const std::vector<ScriptAction>& actions() const { return actions_; }
    const PtxUser* begin_import() override;
    std::vector<RecordedMessage> messages() const override;
    bool ran_out() const override;

private:
    std::vector<ScriptAction> actions_;
    std::unique_ptr<ScriptedUser> user_;
    PtxUser view_{};
};

}  // namespace ptx::host
