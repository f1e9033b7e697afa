// The person at the terminal as the dialog's user: the filter's options
// dialog, its message boxes and the prompt for a file on a missing disk,
// drawn with ncurses from the dialog manager's view, answered with keys and
// the mouse.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "module/dialog_source.h"

namespace ptx::host {

class TerminalScreen;

class TerminalDialog final : public DialogSource {
public:
    TerminalDialog();
    ~TerminalDialog() override;

    const PtxUser* begin_import() override;
    PtxFilePrompt file_prompt() override;
    void* file_prompt_ctx() override { return this; }
    void naming(const std::string& display, const std::string& ansi) override;
    void end_import() override;
    std::vector<RecordedMessage> messages() const override { return messages_; }

    // The choices the person confirmed with OK in the last dialog, as the
    // actions that make them, so the rest of a run can use them unasked.
    std::optional<std::vector<ScriptAction>> accepted_actions() const { return accepted_; }

private:
    static int next_action(void* ctx, const PtxDialogView* view, PtxDialogAction* action);
    static int message_box(void* ctx, const char* caption, const char* text, uint16_t style);
    static int prompt(void* ctx, const char* text, const char* fileName);

    int on_next_action(const PtxDialogView& view, PtxDialogAction* action);
    int on_message_box(const char* caption, const char* text, uint16_t style);
    int on_prompt(const char* text, const char* fileName);

    std::unique_ptr<TerminalScreen> screen_;
    PtxUser user_{};
    std::vector<RecordedMessage> messages_;
    std::optional<std::vector<ScriptAction>> accepted_;
    std::optional<std::vector<ScriptAction>> pendingOk_;  // the state at the last OK press
    std::string displayName_;
    std::string ansiName_;
};

}  // namespace ptx::host
