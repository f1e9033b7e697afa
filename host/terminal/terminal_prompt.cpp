/*
 * Shows the message in a Retry/Cancel box, after putting the display name wherever the text has
 * the arranged one.
 */
#include "terminal/terminal_prompt.h"

#include <optional>
#include <string>

#include "import/ansi_text.h"
#include "terminal/terminal_screen.h"

namespace ptx::host {

FilePrompt::Answer TerminalPrompt::ask(const char* ansiText) {
    std::string message = ansi_to_utf8(ansiText);
    if (!ansi_name().empty()) {
        const std::string arranged = ansi_to_utf8(ansi_name());
        // The search resumes after the inserted name, so a display name that contains the arranged
        // one is not replaced again without end.
        for (std::size_t at = message.find(arranged); at != std::string::npos;
             at = message.find(arranged, at + display_name().size())) {
            message.replace(at, arranged.size(), display_name());
        }
    }
    // Over the options dialog when it is open, else on a screen of its own.
    std::optional<TerminalScreen> own;
    TerminalScreen* screen = TerminalScreen::current();
    if (screen == nullptr) screen = &own.emplace();
    // Index 1 makes Esc and Ctrl-C mean Cancel.
    const std::size_t chosen = run_message_box(*screen, "plaintx", message, {"Retry", "Cancel"}, 1);
    return chosen == 0 ? Answer::Retry : Answer::Cancel;
}

}  // namespace ptx::host
