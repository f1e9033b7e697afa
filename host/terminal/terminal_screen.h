// The terminal in curses mode, for as long as a TerminalScreen lives: it
// draws what the layout says and reads the person's keys and mouse as input
// events. Nothing here decides what they mean (dialog_input, box_input).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "plaintx.h"
#include "terminal/dialog_layout.h"
#include "terminal/input_event.h"
#include "terminal/terminal_restore.h"

struct screen;

namespace ptx::host {

class TerminalScreen {
public:
    // Throws std::runtime_error for a terminal that curses does not know.
    TerminalScreen();
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // The screen in curses mode now, if any: a prompt that comes while the
    // options dialog is open is drawn over it.
    static TerminalScreen* current();

    ScreenSize size() const;
    // Waits for the next event the dialogs know; other keys are passed over.
    InputEvent read();

    void draw_dialog(const PtxDialogView& view, const DialogLayout& layout, bool fieldSelected);
    void draw_too_small(const std::string& text);
    void draw_box(const std::string& caption, const BoxLayout& layout, const std::vector<std::string>& labels,
                  std::size_t focus);

private:
    TerminalRestore restore_;
    struct screen* screen_ = nullptr;
    std::deque<InputEvent> pending_;
};

// Shows a message box until a button is chosen; returns its index. escape:
// the index that Esc and Ctrl-C choose.
std::size_t run_message_box(TerminalScreen& screen, const std::string& caption, const std::string& utf8Text,
                            const std::vector<std::string>& labels, std::size_t escape);

}  // namespace ptx::host
