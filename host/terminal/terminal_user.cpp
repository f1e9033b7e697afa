/*
 * Answers the filter's two callbacks, either from a person through the curses screen or from a
 * script of choices already confirmed. begin_import picks which: until a dialog has been accepted
 * it returns user_, afterwards a view of a new ScriptedUser. The static callbacks get the object
 * back through ctx, and the screen opens at the first dialog request. end_import has to follow
 * each import, since there the last OK becomes accepted_ and the screen closes.
 */
#include "terminal/terminal_user.h"

#include <exception>
#include <iostream>
#include <optional>

#include "plaintx_resource_ids.h"
#include "import/ansi_text.h"
#include "terminal/dialog_choices.h"
#include "terminal/dialog_layout.h"
#include "terminal/terminal_screen.h"

namespace ptx::host {

TerminalDialog::TerminalDialog() {
    user_.ctx = this;
    user_.nextAction = &TerminalDialog::next_action;
    user_.messageBox = &TerminalDialog::message_box;
}

TerminalDialog::~TerminalDialog() = default;

const PtxUser* TerminalDialog::begin_import() {
    messages_.clear();
    pendingOk_.reset();
    tooSmall_.reset();
    input_ = DialogInput{};
    if (accepted_) {
        script_ = std::make_unique<ScriptedUser>(*accepted_);
        // Kept in a member because the caller is given a pointer to it.
        scriptView_ = script_->user();
        return &scriptView_;
    }
    script_.reset();
    return &user_;
}

void TerminalDialog::end_import() {
    // An OK still pending here was not followed by another request, so it ended the dialog.
    if (pendingOk_) accepted_ = pendingOk_;
    pendingOk_.reset();
    // Closed before anything goes to standard error, or the text would land on the curses screen.
    screen_.reset();
    if (tooSmall_) {
        std::cerr << "plaintx: the terminal (" << tooSmall_->cols << " columns, " << tooSmall_->rows
                  << " rows) is smaller than the options dialog (" << needed_.cols << " by " << needed_.rows
                  << "); give the options on the command line instead: --strip-cr, --keep-tables, --spaces N, "
                     "--mono\n";
    }
}

std::vector<RecordedMessage> TerminalDialog::messages() const {
    return script_ ? script_->messages() : messages_;
}

bool TerminalDialog::ran_out() const { return script_ && script_->ranOut(); }

// The callbacks run inside the filter: nothing may be thrown through it.
int TerminalDialog::next_action(void* ctx, const PtxDialogView* view, PtxDialogAction* action) {
    try {
        return static_cast<TerminalDialog*>(ctx)->on_next_action(*view, action);
    } catch (const std::exception& e) {
        std::cerr << "plaintx: " << e.what() << "\n";
        // The same answer as for leaving the dialog.
        return 0;
    }
}

int TerminalDialog::message_box(void* ctx, const char* caption, const char* text, uint16_t style) {
    try {
        return static_cast<TerminalDialog*>(ctx)->on_message_box(caption, text, style);
    } catch (const std::exception& e) {
        std::cerr << "plaintx: " << e.what() << "\n";
        return PTX_IDOK;
    }
}

int TerminalDialog::on_next_action(const PtxDialogView& view, PtxDialogAction* action) {
    // Asked again: the last OK, if any, did not end the dialog.
    pendingOk_.reset();
    if (!screen_) screen_ = std::make_unique<TerminalScreen>();
    input_.show(view);
    for (;;) {
        const ScreenSize size = screen_->size();
        const DialogLayout layout = lay_out_dialog(view, size);
        if (layout.fits) {
            screen_->draw_dialog(view, layout, input_.selected());
        } else {
            screen_->draw_too_small(too_small_text(size, layout.needed));
        }
        const DialogResponse r = input_.handle(view, layout, screen_->read());
        // Only noted here; the report waits until end_import has closed the screen.
        if (r.tooSmall) {
            tooSmall_ = size;
            needed_ = layout.needed;
        }
        switch (r.kind) {
        case DialogResponse::Kind::Wait: continue;
        case DialogResponse::Kind::Leave: return 0;
        case DialogResponse::Kind::Act:
            *action = r.action;
            // Provisional: if the filter asks again, the next call drops it; otherwise end_import
            // accepts it.
            if (r.action.kind == PTX_ACTION_CLICK && r.action.id == PTX_IDOK) pendingOk_ = choices_of(view);
            return 1;
        }
    }
}

int TerminalDialog::on_message_box(const char* caption, const char* text, uint16_t style) {
    // Recorded before drawing and as the filter gave it, so a screen that fails to open loses no
    // message.
    messages_.push_back({caption != nullptr ? caption : "", text != nullptr ? text : ""});
    std::optional<TerminalScreen> own;
    TerminalScreen* screen = TerminalScreen::current();
    if (screen == nullptr) screen = &own.emplace();
    const std::string c = ansi_to_utf8(caption != nullptr ? caption : "");
    const std::string t = ansi_to_utf8(text != nullptr ? text : "");
    // The low four bits pick the buttons; a style of 0x0035 is compared as 5.
    if ((style & 0x000Fu) == PTX_MB_RETRYCANCEL) {
        return run_message_box(*screen, c, t, {"Retry", "Cancel"}, 1) == 0 ? PTX_IDRETRY : PTX_IDCANCEL;
    }
    run_message_box(*screen, c, t, {"OK"}, 0);
    return PTX_IDOK;
}

}  // namespace ptx::host
