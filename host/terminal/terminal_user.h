// The person at the terminal as the dialog's user: the filter's options
// dialog and its message boxes, drawn on the terminal and answered with keys
// and the mouse. Once the person has confirmed a dialog with OK, the rest of
// the run's files are answered alike, unasked.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "module/dialog_source.h"
#include "terminal/dialog_input.h"

namespace ptx::host {

class TerminalScreen;

class TerminalDialog final : public DialogSource {
public:
    TerminalDialog();
    ~TerminalDialog() override;

    const PtxUser* begin_import() override;
    void end_import() override;
    std::vector<RecordedMessage> messages() const override;
    bool ran_out() const override;
    std::optional<std::vector<ScriptAction>> answers() const override { return accepted_; }

private:
    static int next_action(void* ctx, const PtxDialogView* view, PtxDialogAction* action);
    static int message_box(void* ctx, const char* caption, const char* text, uint16_t style);

    int on_next_action(const PtxDialogView& view, PtxDialogAction* action);
    int on_message_box(const char* caption, const char* text, uint16_t style);

    std::unique_ptr<TerminalScreen> screen_;
    DialogInput input_;
    PtxUser user_{};
    std::vector<RecordedMessage> messages_;
    std::optional<std::vector<ScriptAction>> accepted_;
    std::optional<std::vector<ScriptAction>> pendingOk_;  // the choices at the last OK press
    std::optional<ScreenSize> tooSmall_;                  // cancelled for a screen this small
    ScreenSize needed_;
    // After the OK: the confirmed choices, as a script.
    std::unique_ptr<ScriptedUser> script_;
    PtxUser scriptView_{};
};

}  // namespace ptx::host
