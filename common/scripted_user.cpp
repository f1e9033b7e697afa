// The scripted dialog user. Parse errors name the action by its place in
// the script, counting from 1: "unknown action 'clik' at 1".
#include "scripted_user.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ptx {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Splits off the first blank-separated word of s.
std::string_view take_word(std::string_view& s) {
    s = trim(s);
    std::size_t n = 0;
    while (n < s.size() && !is_blank(s[n])) ++n;
    std::string_view word = s.substr(0, n);
    // The rest is trimmed at both ends but keeps its inner blanks: "type 7 a  b" gives "type",
    // then "7", and leaves "a  b".
    s = trim(s.substr(n));
    return word;
}

bool parse_id(std::string_view word, int* id) {
    int v = 0;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    auto [end, ec] = std::from_chars(first, last, v);
    // from_chars stops quietly at the first character that is no digit, so "12x" is caught only by
    // comparing end with last. The range is that of int16_t, to which nextActionThunk narrows the
    // id. On failure *id is left alone.
    if (ec != std::errc{} || end != last || v < -32768 || v > 32767) return false;
    *id = v;
    return true;
}

std::string at(std::size_t n) { return " at " + std::to_string(n); }

}  // namespace

// Reads pieces parted by semicolons and gives up at the first bad one, returning no actions at
// all. "click 1; type 7 a b;" yields a click on 1 and the text "a b" for 7; an empty script yields
// an empty list, not an error.
std::optional<std::vector<ScriptAction>> ScriptedUser::parse(std::string_view script, std::string* error) {
    std::vector<ScriptAction> actions;
    std::size_t number = 0;
    // Captures number by reference, so the message names the piece being read at the time of the
    // call; error may be null.
    auto fail = [&](const std::string& what) -> std::optional<std::vector<ScriptAction>> {
        if (error != nullptr) *error = what + at(number);
        return std::nullopt;
    };
    while (true) {
        const std::size_t semi = script.find(';');
        // When no semicolon is left, semi is npos and substr takes the whole remainder.
        std::string_view piece = trim(script.substr(0, semi));
        if (!piece.empty()) {
            ++number;
            std::string_view rest = piece;
            const std::string_view verb = take_word(rest);
            ScriptAction a;
            if (verb == "click") {
                a.kind = ScriptAction::Kind::Click;
            } else if (verb == "type") {
                a.kind = ScriptAction::Kind::Type;
            } else {
                return fail("unknown action '" + std::string(verb) + "'");
            }
            const std::string_view idWord = take_word(rest);
            if (idWord.empty()) return fail("missing control id");
            if (!parse_id(idWord, &a.id)) return fail("bad control id '" + std::string(idWord) + "'");
            if (a.kind == ScriptAction::Kind::Click) {
                if (!rest.empty()) return fail("unexpected '" + std::string(rest) + "' after click");
            } else {
                // The limit leaves room for the closing NUL. Text may be empty, but it cannot hold
                // a semicolon, because the script is split there first.
                if (rest.size() >= PTX_ACTION_TEXT_MAX)
                    return fail("text longer than " + std::to_string(PTX_ACTION_TEXT_MAX - 1) + " characters");
                a.text = std::string(rest);
            }
            actions.push_back(std::move(a));
        }
        // An empty piece (";;", a trailing ";") is skipped, not counted.
        if (semi == std::string_view::npos) break;
        script.remove_prefix(semi + 1);
    }
    return actions;
}

ScriptedUser::ScriptedUser(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {}

// The returned struct points back at this object, which must stay alive and in place for as long
// as the struct is in use.
PtxUser ScriptedUser::user() { return PtxUser{this, &nextActionThunk, &messageBoxThunk}; }

// Hands out the actions in order, one a call, returning 1 with *action filled. Once the script is
// used up it returns 0, leaves *action untouched and records in ranOut_ that more was asked for.
int ScriptedUser::nextActionThunk(void* ctx, const PtxDialogView* /*view*/, PtxDialogAction* action) {
    auto* self = static_cast<ScriptedUser*>(ctx);
    if (self->next_ >= self->actions_.size()) {
        self->ranOut_ = true;
        return 0;
    }
    const ScriptAction& a = self->actions_[self->next_++];
    *action = PtxDialogAction{};
    action->kind = a.kind == ScriptAction::Kind::Click ? PTX_ACTION_CLICK : PTX_ACTION_TYPE;
    action->id = static_cast<int16_t>(a.id);
    // Cuts the length again because the constructor takes any list of actions, not just what parse
    // has checked.
    const std::size_t len = std::min(a.text.size(), sizeof action->text - 1);
    std::memcpy(action->text, a.text.data(), len);
    action->text[len] = '\0';
    return 1;
}

int ScriptedUser::messageBoxThunk(void* ctx, const char* caption, const char* text, uint16_t /*style*/) {
    auto* self = static_cast<ScriptedUser*>(ctx);
    try {
        // A null caption or text is recorded as an empty string, since a std::string cannot be
        // built from a null pointer.
        self->messages_.push_back({caption != nullptr ? caption : "", text != nullptr ? text : ""});
    } catch (...) {
        // The box is answered whether or not it could be recorded: no
        // exception may reach the module that asked.
    }
    return PTX_IDOK;
}

}  // namespace ptx
