// The options dialog driven by scripts, end to end through SetupDialog: what
// the import receives and which messages the user saw.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog_harness.h"
#include "fault_injector.h"
#include "module_table.h"

namespace {

using namespace dlgtest;

struct Options {
    int16_t stripCR, tablesLists, mono, spacesWithTab, nbrSpaces, doInit;
    bool operator==(const Options&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Options& x) {
    return o << "{strip " << x.stripCR << ", tables " << x.tablesLists << ", mono " << x.mono << ", spaces "
             << x.spacesWithTab << ", nbr " << x.nbrSpaces << ", doInit " << x.doInit << "}";
}

Options options_of(const ImportState& s) {
    return {s.bStripCR, s.bTablesLists, s.bMonoSpace, s.bSpacesWithTab, s.nbrSpaces, s.doInit};
}

constexpr Options kUntouched{0, 0, 0, 0, 0, 0};
constexpr Options kPlainOk{0, 0, 0, 0, 0, 1};

struct Row {
    const char* script;
    int16_t result;
    Options options;
    std::vector<const char*> messages;  // texts, in order; every caption is kCaption
};

class ScriptRows : public ::testing::TestWithParam<Row> {};

TEST_P(ScriptRows, GivesTheImportWhatTheDialogShowedAtOk) {
    const Row& row = GetParam();
    const ScriptRun s = run_script(row.script);
    EXPECT_EQ(s.run.result, row.result);
    EXPECT_EQ(options_of(s.run.state), row.options);
    std::vector<std::string> texts;
    for (const auto& m : s.messages) {
        EXPECT_EQ(m.caption, kCaption);
        texts.push_back(m.text);
    }
    EXPECT_EQ(texts, std::vector<std::string>(row.messages.begin(), row.messages.end()));
    EXPECT_TRUE(s.run.heapRestored);
    // Nothing but the options and doInit is ever written into the import.
    ImportState blank{};
    std::memset(&blank, 0, sizeof blank);
    ImportState rest = s.run.state;
    rest.bStripCR = rest.bTablesLists = rest.bMonoSpace = rest.bSpacesWithTab = rest.nbrSpaces = rest.doInit = 0;
    EXPECT_EQ(std::memcmp(&rest, &blank, sizeof blank), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, ScriptRows,
    ::testing::Values(
        // Ending the dialog.
        Row{"", 0, kUntouched, {}},  // the script runs out: Cancel
        Row{"click 2", 0, kUntouched, {}},
        Row{"click 3; click 5; click 7; click 2", 0, kUntouched, {}},
        Row{"click 1", 1, kPlainOk, {}},
        // Each choice, and all of them.
        Row{"click 3; click 1", 1, {1, 0, 0, 0, 0, 1}, {}},
        Row{"click 3; click 9; click 1", 1, {1, 1, 0, 0, 0, 1}, {}},
        Row{"click 7; click 1", 1, {0, 0, 1, 0, 0, 1}, {}},
        Row{"click 5; click 1", 1, {0, 0, 0, 1, 3, 1}, {}},
        Row{"click 3; click 9; click 5; type 6 8; click 7; click 1", 1, {1, 1, 1, 1, 8, 1}, {}},
        // Box 9 is off limits while box 3 is unchecked, and loses its mark
        // with box 3.
        Row{"click 9; click 1", 1, kPlainOk, {}},
        Row{"click 3; click 9; click 3; click 1", 1, kPlainOk, {}},
        Row{"click 3; click 9; click 3; click 3; click 1", 1, {1, 0, 0, 0, 0, 1}, {}},
        // Box 8: disabled by any choice, and clicking it while checked
        // changes nothing.
        Row{"click 3; click 8; click 1", 1, {1, 0, 0, 0, 0, 1}, {}},
        Row{"click 8; click 1", 1, kPlainOk, {}},
        Row{"click 7; click 7; click 8; click 1", 1, kPlainOk, {}},
        // The number of spaces at its limits.
        Row{"click 5; type 6 79; click 1", 1, {0, 0, 0, 1, 79, 1}, {}},
        Row{"click 5; type 6 2; click 1", 0, kUntouched, {kTooFew}},
        Row{"click 5; type 6 0; click 1", 0, kUntouched, {kTooFew}},
        Row{"click 5; type 6 80; click 1", 0, kUntouched, {kTooMany}},
        Row{"click 5; type 6 65535; click 1", 0, kUntouched, {kTooMany}},
        Row{"click 5; type 6 65536; click 1", 0, kUntouched, {kInvalid}},
        Row{"click 5; type 6; click 1", 0, kUntouched, {kInvalid}},
        Row{"click 5; type 6 abc; click 1", 0, kUntouched, {kInvalid}},
        Row{"click 5; type 6 4x; click 1", 0, kUntouched, {kInvalid}},
        Row{"click 5; type 6 007; click 1", 1, {0, 0, 0, 1, 7, 1}, {}},
        // Recovering from a refused number: correct it, or give up spaces.
        Row{"click 5; type 6 2; click 1; type 6 4; click 1", 1, {0, 0, 0, 1, 4, 1}, {kTooFew}},
        Row{"click 5; type 6 abc; click 1; click 5; click 1", 1, kPlainOk, {kInvalid}},
        Row{"click 3; click 5; type 6 99; click 1; click 1; click 5; click 1", 1, {1, 0, 0, 0, 0, 1},
            {kTooMany, kTooMany}},
        // The field is not read while box 5 is unchecked, and cannot be typed
        // into while disabled.
        Row{"click 5; type 6 abc; click 5; click 1", 1, kPlainOk, {}},
        Row{"type 6 50; click 5; click 1", 1, {0, 0, 0, 1, 3, 1}, {}},
        // Ids without a control are ignored.
        Row{"click 4; click 10; click -1; click 1", 1, kPlainOk, {}}));

}  // namespace

namespace {

using namespace dlgtest;

bool untouched(const ImportState& s) {
    ImportState blank;
    std::memset(&blank, 0, sizeof blank);
    return std::memcmp(&s, &blank, sizeof blank) == 0;
}

// When there is no dialog to show, or nothing to show it with, SetupDialog
// says so and leaves the import and the heap as they were.
TEST(SetupDialog, FailsWithoutTouchingTheImport) {
    ensure_module();
    CallbackUser user([](const PtxDialogView&, PtxDialogAction& a) {
        a = click(kOk);
        return true;
    });
    struct Case {
        const char* what;
        int16_t result;
        std::function<DialogRun()> run;
    };
    const Case cases[] = {
        {"no user", -1, [] { return run_setup(PtxUser{}); }},
        {"DialogBox fails", -1,
         [&] {
             ptx::plat::FaultInjector fault({"DialogBox", 1});
             return run_setup(user.user());
         }},
        {"no room for the selection", 0,
         [&] {
             ptx::plat::FaultInjector fault({"LocalAlloc", 1});
             return run_setup(user.user());
         }},
        {"module not loaded", 0,
         [&] {
             ptx::plat::unregister_module(GetModuleHandle("plaintx"));
             DialogRun r = run_setup(user.user(), false);
             ensure_module();
             return r;
         }},
    };
    for (const Case& c : cases) {
        const DialogRun r = c.run();
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_TRUE(untouched(r.state)) << c.what;
        EXPECT_TRUE(r.heapRestored) << c.what;
    }
    EXPECT_TRUE(user.views.empty());
}

// A host that starts a second import from inside the first one's dialog
// gets both sets of choices right.
TEST(SetupDialog, ADialogInsideADialogKeepsBothSelections) {
    ImportState inner;
    std::memset(&inner, 0, sizeof inner);
    int16_t innerResult = -99;
    int step = 0;
    CallbackUser user([&](const PtxDialogView&, PtxDialogAction& a) {
        switch (step++) {
            case 0: a = click(kStripCR); return true;   // outer
            case 1:
                innerResult = SetupDialog(&inner);      // steps 2 and 3 run inside
                a = click(kOk);                          // outer
                return true;
            case 2: a = click(kMono); return true;      // inner
            case 3: a = click(kOk); return true;        // inner
        }
        return false;
    });
    const DialogRun outer = run_setup(user.user());
    EXPECT_EQ(innerResult, 1);
    const int innerMono = inner.bMonoSpace, innerStrip = inner.bStripCR;
    EXPECT_EQ(innerMono, 1);
    EXPECT_EQ(innerStrip, 0);
    EXPECT_EQ(outer.result, 1);
    const int outerMono = outer.state.bMonoSpace, outerStrip = outer.state.bStripCR;
    EXPECT_EQ(outerStrip, 1);
    EXPECT_EQ(outerMono, 0);
    EXPECT_TRUE(outer.heapRestored);
}

}  // namespace
