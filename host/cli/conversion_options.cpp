/*
 * Turns the command line into the list of clicks and typed text that answers the dialog. The list
 * comes either from the flags or from a parsed --dialog script, and script_text writes such a list
 * out again.
 */
#include "cli/conversion_options.h"

#include "import/ansi_text.h"

namespace ptx::host {

std::vector<ScriptAction> options_actions(const ConversionOptions& o) {
    std::vector<ScriptAction> a;
    auto click = [&a](int id) { a.push_back({ScriptAction::Kind::Click, id, {}}); };
    if (o.stripCr) click(IDC_STRIP_CR);
    if (o.keepTables) click(IDC_TABLES_LISTS);
    if (o.spaces) {
        click(IDC_SPACES);
        // The field holds ANSI text; a character outside code page 1252
        // cannot be typed into it, and '?' is no digit either.
        std::string text = utf8_to_ansi(*o.spaces).value_or("?");
        // Longer text is cut without an error, to one byte less than the limit.
        if (text.size() >= PTX_ACTION_TEXT_MAX) text.resize(PTX_ACTION_TEXT_MAX - 1);
        a.push_back({ScriptAction::Kind::Type, IDC_NBR_SPACES, text});
    }
    if (o.mono) click(IDC_MONOSPACE);
    // OK comes last, after the settings it confirms; with no options it is the whole list.
    click(PTX_IDOK);
    return a;
}

std::optional<std::vector<ScriptAction>> dialog_actions(const ConversionOptions& o, std::string* error) {
    // A --dialog script replaces the flags, it is not merged with them.
    if (!o.dialogScript) return options_actions(o);
    const auto ansi = utf8_to_ansi(*o.dialogScript);
    if (!ansi) {
        *error = "--dialog: the script holds characters outside code page 1252";
        return std::nullopt;
    }
    std::string why;
    auto actions = ScriptedUser::parse(*ansi, &why);
    if (!actions) *error = "--dialog: " + why;
    return actions;
}

std::string script_text(const std::vector<ScriptAction>& actions) {
    std::string s;
    for (const auto& a : actions) {
        // Clicking 3, typing "4" into 6 and clicking 1 gives "click 3; type 6 4; click 1".
        if (!s.empty()) s += "; ";
        if (a.kind == ScriptAction::Kind::Click) {
            s += "click " + std::to_string(a.id);
        } else {
            s += "type " + std::to_string(a.id) + " " + a.text;
        }
    }
    return s;
}

}  // namespace ptx::host
