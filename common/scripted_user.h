// A dialog user that follows a script instead of a person:
//   "click 3; click 5; type 6 4; click 1"
// Actions are separated by ';': `click ID` clicks control ID, `type ID TEXT`
// replaces the text of edit control ID (TEXT runs to the next ';' or the end,
// surrounding blanks dropped). Message boxes are recorded in order and
// answered OK. When the script runs out while a dialog is still open the user
// presses Cancel, so nothing ever waits forever.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plaintx.h"

namespace ptx {

struct ScriptAction {
    enum class Kind { Click, Type } kind = Kind::Click;
    int id = 0;
    std::string text;  // ANSI, for Type
};

struct RecordedMessage {
    std::string caption;
    std::string text;
};

class ScriptedUser {
public:
    // Parses a script; on a syntax error returns nullopt and sets *error.
    static std::optional<std::vector<ScriptAction>> parse(std::string_view script,
                                                          std::string* error);

    explicit ScriptedUser(std::vector<ScriptAction> actions);
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // The C view of this user, for ptxplat_set_user. Valid while *this lives.
    PtxUser user();

    const std::vector<RecordedMessage>& messages() const { return messages_; }
    // Actions taken so far, and whether the script ran out (Cancel pressed).
    std::size_t actionsTaken() const { return next_; }
    bool ranOut() const { return ranOut_; }

private:
    static int nextActionThunk(void* ctx, const PtxDialogView* view, PtxDialogAction* action);
    static int messageBoxThunk(void* ctx, const char* caption, const char* text, uint16_t style);

    std::vector<ScriptAction> actions_;
    std::vector<RecordedMessage> messages_;
    std::size_t next_ = 0;
    bool ranOut_ = false;
};

}  // namespace ptx
