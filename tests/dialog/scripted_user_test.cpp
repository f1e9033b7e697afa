// The scripted user: what a script means, and how it fails to parse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scripted_user.h"

namespace {

using ptx::ScriptAction;
using ptx::ScriptedUser;

// Checks the script parser by turning its actions back into a compact string, then plays a parsed
// script through the PtxUser callbacks. In that string a click on 3 is C3 and typing 4 into 6 is
// T6[4], joined by bars; the brackets make empty text and stray blanks visible. An empty list
// renders as an empty string, so a blank script differs from a refused one, which has no list.
std::string render(const std::vector<ScriptAction>& actions) {
    std::string out;
    for (const auto& a : actions) {
        if (!out.empty()) out += "|";
        out += a.kind == ScriptAction::Kind::Click ? "C" : "T";
        out += std::to_string(a.id);
        if (a.kind == ScriptAction::Kind::Type) out += "[" + a.text + "]";
    }
    return out;
}

struct ParseRow {
    const char* script;
    // Null here selects the refusal branch, where error must be non-null because it is compared
    // with a std::string. An accepted row leaves error unused.
    const char* actions;  // rendered, or null when the script is refused
    const char* error;
};

class ScriptParse : public ::testing::TestWithParam<ParseRow> {};

TEST_P(ScriptParse, ReadsActionsOrSaysWhatIsWrong) {
    const ParseRow& row = GetParam();
    std::string error = "untouched";
    const auto parsed = ScriptedUser::parse(row.script, &error);
    if (row.actions != nullptr) {
        ASSERT_TRUE(parsed.has_value()) << error;
        EXPECT_EQ(render(*parsed), row.actions);
    } else {
        EXPECT_FALSE(parsed.has_value());
        EXPECT_EQ(error, row.error);
    }
}

// The rows keep bare pointers into these strings, so the strings must outlive the tests; a
// temporary built inside a row would dangle. Lengths 63 and 64 sit on either side of the text
// limit.
const std::string kLongText(63, 'x');
const std::string kTooLong = "type 6 " + std::string(64, 'x');
const std::string kLongScript = "type 6 " + kLongText;
const std::string kLongRendered = "T6[" + kLongText + "]";

// Positions in errors count actions, not semicolons: in "click 1;; press" the empty piece is
// skipped and press is at 2. Blanks around typed text go, while those inside it stay. Ids span
// int16_t, so 32767 passes and 32768 is refused.
INSTANTIATE_TEST_SUITE_P(
    Dialog, ScriptParse,
    ::testing::Values(
        ParseRow{"", "", nullptr}, ParseRow{" ; ;", "", nullptr},
        ParseRow{"click 3; click 5; type 6 4; click 1", "C3|C5|T6[4]|C1", nullptr},
        ParseRow{"  click   3  ;type 6   hello  world  ;", "C3|T6[hello  world]", nullptr},
        ParseRow{"type 6", "T6[]", nullptr}, ParseRow{"type 6   ", "T6[]", nullptr},
        ParseRow{"click -1;click 32767;click -32768", "C-1|C32767|C-32768", nullptr},
        ParseRow{"click\t3", "C3", nullptr}, ParseRow{kLongScript.c_str(), kLongRendered.c_str(), nullptr},
        ParseRow{"clik 3", nullptr, "unknown action 'clik' at 1"},
        ParseRow{"click 1; CLICK 2", nullptr, "unknown action 'CLICK' at 2"},
        ParseRow{"click 1;; press", nullptr, "unknown action 'press' at 2"},
        ParseRow{"click", nullptr, "missing control id at 1"},
        ParseRow{"click 1; type", nullptr, "missing control id at 2"},
        ParseRow{"click x", nullptr, "bad control id 'x' at 1"},
        ParseRow{"click 3x", nullptr, "bad control id '3x' at 1"},
        ParseRow{"click 32768", nullptr, "bad control id '32768' at 1"},
        ParseRow{"type +6 1", nullptr, "bad control id '+6' at 1"},
        ParseRow{"click 3 5", nullptr, "unexpected '5' after click at 1"},
        ParseRow{kTooLong.c_str(), nullptr, "text longer than 63 characters at 1"}));

TEST(ScriptedUser, FollowsTheScriptThenCancelsAndAnswersOk) {
    ScriptedUser user(*ScriptedUser::parse("click 3; type 6 12", nullptr));
    PtxUser u = user.user();
    PtxDialogView view{};
    PtxDialogAction a;
    // Filling the action with 0x55 keeps a field the callback fails to set from passing as a
    // plausible zero.
    std::memset(&a, 0x55, sizeof a);
    ASSERT_EQ(u.nextAction(u.ctx, &view, &a), 1);
    EXPECT_EQ(a.kind, PTX_ACTION_CLICK);
    EXPECT_EQ(a.id, 3);
    ASSERT_EQ(u.nextAction(u.ctx, &view, &a), 1);
    EXPECT_EQ(a.kind, PTX_ACTION_TYPE);
    EXPECT_EQ(a.id, 6);
    EXPECT_STREQ(a.text, "12");
    EXPECT_FALSE(user.ranOut());
    // Asked twice to show that the end of the script is lasting and that these calls do not add to
    // actionsTaken. ranOut is still false after the last action and turns true once more is asked
    // for.
    EXPECT_EQ(u.nextAction(u.ctx, &view, &a), 0);
    EXPECT_EQ(u.nextAction(u.ctx, &view, &a), 0);
    EXPECT_TRUE(user.ranOut());
    EXPECT_EQ(user.actionsTaken(), 2u);

    EXPECT_EQ(u.messageBox(u.ctx, "cap", "one", 0x1030), PTX_IDOK);
    EXPECT_EQ(u.messageBox(u.ctx, "cap2", "two", 0), PTX_IDOK);
    ASSERT_EQ(user.messages().size(), 2u);
    EXPECT_EQ(user.messages()[0].caption, "cap");
    EXPECT_EQ(user.messages()[0].text, "one");
    EXPECT_EQ(user.messages()[1].text, "two");
}

}  // namespace
