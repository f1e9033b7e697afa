// Who answers the filter's options dialog during an import: a script (the
// command line's options, or --dialog), the person at the terminal, or no
// one (then the filter cannot show its dialog and imports unconverted); and
// who, if anyone, is asked for a file whose removable disk has gone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "module/file_prompt.h"
#include "plaintx.h"
#include "scripted_user.h"

namespace ptx::host {

class DialogSource {
public:
    virtual ~DialogSource() = default;
    // The user to install for the next import (null: none), fresh each time.
    virtual const PtxUser* begin_import() = 0;
    // The open has returned: whatever the dialog showed can go.
    virtual void end_import() {}
    // Message boxes the last import showed, in order.
    virtual std::vector<RecordedMessage> messages() const = 0;
    // The last import's dialog ended without the user's OK or Cancel: a
    // script that ran out, so it was cancelled for them.
    virtual bool ran_out() const { return false; }
    // The answers that do for every further file alike, once they are known:
    // a script's actions, or the choices the person confirmed with OK.
    virtual std::optional<std::vector<ScriptAction>> answers() const = 0;

    // The prompt for a missing removable disk; null: the read fails at once.
    FilePrompt* file_prompt() const { return prompt_.get(); }
    void set_file_prompt(std::unique_ptr<FilePrompt> prompt) { prompt_ = std::move(prompt); }

private:
    std::unique_ptr<FilePrompt> prompt_;
};

class ScriptedDialog final : public DialogSource {
public:
    explicit ScriptedDialog(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {}
    const PtxUser* begin_import() override;
    std::vector<RecordedMessage> messages() const override;
    bool ran_out() const override;
    std::optional<std::vector<ScriptAction>> answers() const override { return actions_; }

private:
    std::vector<ScriptAction> actions_;
    std::unique_ptr<ScriptedUser> user_;
    PtxUser view_{};
};

}  // namespace ptx::host
