// The platform's dialog manager under a procedure of the test's own, on the
// filter's dialog template: reading numbers, string resources, focus and
// check marks, creation failures, and a user who never stops.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_harness.h"
#include "dialog_manager.h"
#include "fault_injector.h"
#include "module_table.h"
#include "resources.h"

namespace {

using namespace dlgtest;

// A procedure that ends on Cancel and otherwise counts what it was told.
struct Counted {
    uint16_t message;
    uint16_t wParam;
    uint16_t code;     // high word of lParam
    uint16_t checked;  // the mark of control wParam as the command arrives
};
// Global because a dialog procedure gets no context pointer. run_plain clears it, so it holds the
// messages of the latest run.
std::vector<Counted> g_seen;
// Turned off to play a procedure that ignores Cancel; whoever does so must turn it on again for
// the tests that follow.
bool g_endOnCancel = true;

int16_t PlainProc(HWND hDlg, uint16_t message, uint16_t wParam, int32_t lParam) {
    // The cast to unsigned makes the shift bring in zeros: an lParam of 0x03000000 gives the code
    // 0x0300. The check mark is read now, during the message, because it may have changed by the
    // end of the run.
    g_seen.push_back({message, wParam, static_cast<uint16_t>(static_cast<uint32_t>(lParam) >> 16),
                      IsDlgButtonChecked(hDlg, static_cast<int16_t>(wParam))});
    if (message == WM_COMMAND && wParam == IDCANCEL && g_endOnCancel) EndDialog(hDlg, 0);
    // Answering 1 to WM_INITDIALOG leaves the first focus to the dialog manager, which gives it to
    // the first tab stop, the edit field.
    return message == WM_INITDIALOG ? 1 : 0;
}

// Runs template 1 under PlainProc with the given user.
int16_t run_plain(CallbackUser& user) {
    // The module must be registered before its handle is looked up below. The user is installed
    // only for this one dialog and is gone when the function returns.
    ensure_module();
    g_seen.clear();
    InstalledUser installed(user.user());
    return DialogBox(GetModuleHandle("plaintx"), 1, 0, PlainProc);
}

// One text to type into the field, how to read it, and the flag and value that the reading must
// give.
struct NumberRow {
    const char* text;
    bool isSigned;
    BOOL16 translated;
    uint16_t value;
};

class GetDlgItemIntRows : public ::testing::TestWithParam<NumberRow> {};

// Types the text in one step and reads it in the next. The reading has to happen inside the
// callback, since the window exists only while the dialog runs.
TEST_P(GetDlgItemIntRows, ReadsOnlyWholeNumbers) {
    const NumberRow& row = GetParam();
    // No row expects 77 as flag or value, so an output that was never written fails the test.
    BOOL16 translated = 77;
    uint16_t value = 77;
    int step = 0;
    CallbackUser user([&](const PtxDialogView&, PtxDialogAction& a) {
        switch (step++) {
            case 0: a = type(kField, row.text); return true;
            case 1: value = GetDlgItemInt(GetActiveWindow(), kField, &translated, row.isSigned); return false;
            default: return false;
        }
    });
    run_plain(user);
    // View 1 is the dialog after the typing. If the field did not take the text as it stands, the
    // number read would prove nothing about this row.
    ASSERT_EQ(user.views.at(1)[kField].text, row.text);
    EXPECT_EQ(translated, row.translated);
    EXPECT_EQ(value, row.value);
}

// Blanks and tabs around a number are skipped, but inside it they spoil it. Unsigned values end at
// 65535 and signed ones run from -32768 to 32767; beyond that the flag and the value are both 0. A
// signed -5 comes back as 65536 - 5 = 0xFFFB. Leading zeros do not count as overflow, however many
// digits they add.
INSTANTIATE_TEST_SUITE_P(Dialog, GetDlgItemIntRows,
                         ::testing::Values(NumberRow{"3", false, 1, 3}, NumberRow{"79", false, 1, 79},
                                           NumberRow{"80", false, 1, 80}, NumberRow{"", false, 0, 0},
                                           NumberRow{"abc", false, 0, 0}, NumberRow{"65535", false, 1, 65535},
                                           NumberRow{"65536", false, 0, 0}, NumberRow{" 7", false, 1, 7},
                                           NumberRow{"7 ", false, 1, 7}, NumberRow{"\t 12\t", false, 1, 12},
                                           NumberRow{"1 2", false, 0, 0}, NumberRow{"12abc", false, 0, 0},
                                           NumberRow{" ", false, 0, 0}, NumberRow{"+5", false, 0, 0},
                                           NumberRow{"-5", false, 0, 0}, NumberRow{"-5", true, 1, 0xFFFB},
                                           NumberRow{"-32768", true, 1, 0x8000},
                                           NumberRow{"32768", true, 0, 0},
                                           NumberRow{"000000000000000079", false, 1, 79}));

// No dialog is running, so 0x4321 names no window, and each call must answer 0 rather than fail.
TEST(DialogManager, ItemCallsOnUnknownWindowsDoNothing) {
    // Starts at 1 so that the 0 expected below must have been written by the call.
    BOOL16 translated = 1;
    EXPECT_EQ(GetDlgItemInt(0x4321, kField, &translated, 0), 0);
    EXPECT_EQ(translated, 0);
    EXPECT_EQ(GetDlgItemInt(0x4321, kField, nullptr, 0), 0);  // a null flag is allowed
    EXPECT_EQ(GetDlgItem(0x4321, kOk), 0);
    EXPECT_EQ(IsDlgButtonChecked(0x4321, kStripCR), 0);
    EXPECT_EQ(EnableWindow(0x4321, 1), 0);
    EXPECT_EQ(SetFocus(0x4321), 0);
    EXPECT_EQ(GetActiveWindow(), 0);
    EXPECT_EQ(GetWindowWord(0x4321, GWW_HINSTANCE), 0);
}

// A string id and a buffer size to load it with. The size may be smaller than buf, which leaves
// bytes behind it to watch.
struct LoadRow {
    uint16_t id;
    int16_t bufferMax;
    const char* expected;  // null: nothing may be written
};

class LoadStringRows : public ::testing::TestWithParam<LoadRow> {};

TEST_P(LoadStringRows, CutsToTheBufferAndTerminates) {
    ensure_module();
    const LoadRow& row = GetParam();
    char buf[80];
    // The filler shows which bytes were written: with a size of 0 or less not even a terminator
    // may appear.
    std::memset(buf, '#', sizeof buf);
    const int16_t n = LoadString(GetModuleHandle("plaintx"), row.id, buf, row.bufferMax);
    if (row.expected == nullptr) {
        EXPECT_EQ(n, 0);
        EXPECT_EQ(buf[0], '#');
        return;
    }
    EXPECT_EQ(n, static_cast<int16_t>(std::strlen(row.expected)));
    EXPECT_STREQ(buf, row.expected);
    // Rows without an expected text have returned by now. That matters for the cast, which would
    // turn a size of -1 into a huge index.
    for (std::size_t i = static_cast<std::size_t>(row.bufferMax); i < sizeof buf; ++i)
        ASSERT_EQ(buf[i], '#') << "written past the buffer at " << i;
}

// The size includes the terminator. String 3 has 25 characters, so 26 holds it whole, 25 loses the
// full stop and 1 leaves only the terminator. For string 1, a size of 34 cuts after 33 characters,
// just before the line break. Ids 0 and 4 have no string and give an empty one, which is still
// written.
INSTANTIATE_TEST_SUITE_P(Dialog, LoadStringRows,
                         ::testing::Values(LoadRow{1, 70, kTooFew}, LoadRow{2, 70, kTooMany},
                                           LoadRow{3, 40, kInvalid}, LoadRow{3, 26, kInvalid},
                                           LoadRow{3, 25, "Number of spaces invalid"}, LoadRow{3, 2, "N"},
                                           LoadRow{3, 1, ""}, LoadRow{3, 0, nullptr}, LoadRow{3, -1, nullptr},
                                           LoadRow{1, 34, "Number of spaces must be greater "},
                                           LoadRow{0, 40, ""}, LoadRow{4, 40, ""}));

TEST(DialogManager, LoadStringOfAnUnknownInstanceIsEmpty) {
    // Filled beforehand so that the empty string must come from the call.
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(LoadString(0, 1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

// The dialog is built from template 1 as the script wrote it.
TEST(DialogManager, BuildsTheDialogFromTheTemplate) {
    // Stopping at the first step leaves exactly one view, the dialog as created, before any input.
    CallbackUser user([](const PtxDialogView&, PtxDialogAction&) { return false; });
    run_plain(user);
    ASSERT_EQ(user.views.size(), 1u);
    const Snapshot& s = user.views[0];
    EXPECT_EQ((std::vector<int16_t>{s.x, s.y, s.cx, s.cy}), (std::vector<int16_t>{60, 40, 200, 90}));
    EXPECT_EQ(s.style, 0x80400000u);
    const ControlState expected[] = {
        {-1, PTX_CLASS_STATIC, 0x50000000, 4, 4, 104, 8, "Textwise import filter", false, true, false},
        {-1, PTX_CLASS_STATIC, 0x50000004, 4, 14, 153, 1, "", false, true, false},
        {3, PTX_CLASS_BUTTON, 0x50000003, 4, 20, 130, 12, "Remove extra carriage returns", false, true, false},
        {9, PTX_CLASS_BUTTON, 0x50000003, 4, 34, 154, 12, "Keep tables, lists and indents as is", false, true,
         false},
        {5, PTX_CLASS_BUTTON, 0x50000003, 4, 48, 156, 12, "Replace    or more spaces with a tab", false, true,
         false},
        {6, PTX_CLASS_EDIT, 0x50810000, 42, 48, 12, 12, "", false, true, true},  // first tab stop
        {7, PTX_CLASS_BUTTON, 0x50000003, 4, 62, 124, 12, "Monospace, import as Courier", false, true, false},
        {8, PTX_CLASS_BUTTON, 0x50000003, 4, 76, 120, 12, "No conversion, import as is", false, true, false},
        {1, PTX_CLASS_BUTTON, 0x50030001, 162, 4, 32, 14, "OK", false, true, false},
        {2, PTX_CLASS_BUTTON, 0x50030000, 162, 20, 32, 14, "Cancel", false, true, false},
    };
    // Compares whole controls in sequence, so an extra, missing or reordered control fails as well
    // as a wrong field.
    EXPECT_EQ(s.controls, std::vector<ControlState>(std::begin(expected), std::end(expected)));
}

// The options dialog as it opens: "3" in the disabled field, No conversion
// checked, box 9 disabled, and the first focus on OK (the field being off).
TEST(DialogManager, OptionsDialogOpensWithItsDefaults) {
    CallbackUser user([](const PtxDialogView&, PtxDialogAction&) { return false; });
    // This goes through SetupDialog and its own procedure, not PlainProc, so the differences from
    // the bare template are the filter's doing.
    run_setup(user.user());
    ASSERT_EQ(user.views.size(), 1u);
    const Snapshot& s = user.views[0];
    EXPECT_EQ(s[kField].text, "3");
    EXPECT_FALSE(s[kField].enabled);
    EXPECT_TRUE(s[kNoConv].checked && s[kNoConv].enabled);
    EXPECT_FALSE(s[kTables].enabled);
    EXPECT_FALSE(s[kStripCR].checked || s[kSpaces].checked || s[kMono].checked || s[kTables].checked);
    EXPECT_TRUE(s[kOk].focused);
}

// Program-made changes report nothing; the user's do, after an auto check
// box has toggled itself; disabled controls take no input.
TEST(DialogManager, CommandsComeFromTheUserOnly) {
    // Each call of the callback is one step, and what it does shows in the view of the next step.
    int step = 0;
    HWND hDlg = 0;
    CallbackUser user([&](const PtxDialogView&, PtxDialogAction& a) {
        hDlg = GetActiveWindow();
        switch (step++) {
            case 0:
                // These three calls are the program's own changes. None of them may appear among
                // the commands collected below, nor may the click on the disabled box that
                // follows.
                CheckDlgButton(hDlg, kMono, 1);
                SetDlgItemInt(hDlg, kField, 42, 0);
                EnableWindow(GetDlgItem(hDlg, kTables), 0);
                a = click(kTables);  // disabled: ignored
                return true;
            case 1: a = click(kStripCR); return true;
            case 2: a = type(kField, "9"); return true;
            case 3: return false;
        }
        return false;
    });
    run_plain(user);
    // Three actions and the final refusal make four steps, each with a view.
    ASSERT_EQ(user.views.size(), 4u);
    EXPECT_EQ(user.views[1][kMono].checked, true);
    EXPECT_EQ(user.views[1][kField].text, "42");
    EXPECT_FALSE(user.views[1][kTables].enabled || user.views[1][kTables].checked);
    EXPECT_TRUE(user.views[2][kStripCR].checked);
    EXPECT_TRUE(user.views[2][kStripCR].focused);
    EXPECT_EQ(user.views[3][kField].text, "9");
    EXPECT_TRUE(user.views[3][kField].focused);
    std::vector<std::pair<uint16_t, uint16_t>> commands;  // id, code
    // Drops WM_INITDIALOG and keeps the commands in order of arrival, since the order is part of
    // what is checked.
    for (const Counted& c : g_seen)
        if (c.message == WM_COMMAND) commands.emplace_back(c.wParam, c.code);
    // The field has the first focus, so the click on the check box first takes it away. Typing
    // brings it back, and the check box reports nothing on losing it. The 42 set by the program
    // has no EN_CHANGE here; only the typed 9 does.
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {kField, 0x0100},    // EN_SETFOCUS: the first focus
        {kField, 0x0200},    // EN_KILLFOCUS: the click takes the focus
        {kStripCR, 0x0000},  // BN_CLICKED, after the toggle
        {kField, 0x0100},    // typing focuses the field
        {kField, 0x0300},    // EN_CHANGE
        {IDCANCEL, 0x0000},  // the user is done: Esc
    };
    EXPECT_EQ(commands, expected);
    for (const Counted& c : g_seen)
        if (c.message == WM_COMMAND && c.wParam == kStripCR) {
            // PlainProc read this mark while handling the command, so 1 proves that the box
            // toggled before it reported.
            EXPECT_EQ(c.checked, 1);
        }
}

TEST(DialogManager, WindowsOfTheRunningDialog) {
    // Carried out of the callback so that the same handle can be tried again once the dialog is
    // gone.
    HWND hDlg = 0;
    HINSTANCE instance = 0;
    HINSTANCE controlInstance = 0;
    CallbackUser user([&](const PtxDialogView&, PtxDialogAction&) {
        hDlg = GetActiveWindow();
        instance = GetWindowWord(hDlg, GWW_HINSTANCE);
        controlInstance = GetWindowWord(GetDlgItem(hDlg, kOk), GWW_HINSTANCE);
        // Focus goes only to enabled controls that can hold it.
        EXPECT_EQ(SetFocus(GetDlgItem(hDlg, kOk)), GetDlgItem(hDlg, kField));
        // SetFocus answers with the former holder of the focus. OK holds it at this point, so 0
        // means that the request was refused.
        EXPECT_EQ(SetFocus(GetDlgItem(hDlg, -1)), 0);  // a static
        EnableWindow(GetDlgItem(hDlg, kMono), 0);
        EXPECT_EQ(SetFocus(GetDlgItem(hDlg, kMono)), 0);
        EXPECT_EQ(EnableWindow(GetDlgItem(hDlg, kMono), 1), 1);  // was disabled
        EXPECT_EQ(EnableWindow(GetDlgItem(hDlg, kMono), 1), 0);
        EXPECT_EQ(GetWindowWord(hDlg, 0), 0);  // only the instance word is kept
        return false;
    });
    run_plain(user);
    ensure_module();
    EXPECT_NE(hDlg, 0);
    EXPECT_EQ(instance, GetModuleHandle("plaintx"));
    EXPECT_EQ(controlInstance, instance);
    // Gone with the dialog.
    EXPECT_EQ(GetDlgItem(hDlg, kOk), 0);
    // With no dialog running there is no active window either, so handles must be fetched inside a
    // step.
    EXPECT_EQ(GetActiveWindow(), 0);
}

// Disabling the control with the focus leaves the focus nowhere.
TEST(DialogManager, DisablingTheFocusDropsIt) {
    // Nothing is typed or clicked: the step disables the field and then cancels, so the loss of
    // focus can come only from EnableWindow.
    CallbackUser user([step = 0](const PtxDialogView&, PtxDialogAction&) mutable {
        if (step++ == 0) EnableWindow(GetDlgItem(GetActiveWindow(), kField), 0);
        return false;
    });
    run_plain(user);
    // The field had the first focus and told of losing it.
    ASSERT_GE(g_seen.size(), 3u);
    // Entries 0 and 1 are WM_INITDIALOG and the field gaining the focus, so its EN_KILLFOCUS comes
    // third.
    EXPECT_EQ(g_seen[2].message, WM_COMMAND);
    EXPECT_EQ(g_seen[2].wParam, kField);
    EXPECT_EQ(g_seen[2].code, 0x0200);
}

TEST(DialogManager, CannotBeCreatedWithoutUserTemplateOrProcedure) {
    ensure_module();
    const HINSTANCE hFilter = GetModuleHandle("plaintx");
    // Clears the user explicitly, so the first failure is due to that alone. From the installation
    // below on, each call has one other thing wrong.
    ptxplat_set_user(nullptr);
    EXPECT_EQ(DialogBox(hFilter, 1, 0, PlainProc), -1);
    CallbackUser user([](const PtxDialogView&, PtxDialogAction&) { return false; });
    InstalledUser installed(user.user());
    EXPECT_EQ(DialogBox(hFilter, 2, 0, PlainProc), -1);  // no such template
    EXPECT_EQ(DialogBox(0, 1, 0, PlainProc), -1);        // no such module
    EXPECT_EQ(DialogBox(hFilter, 1, 0, nullptr), -1);
    {
        // The arguments are good and a user is installed, so -1 here comes from the injected
        // fault; the count confirms that it struck.
        ptx::plat::FaultInjector fault({"DialogBox", 1});
        EXPECT_EQ(DialogBox(hFilter, 1, 0, PlainProc), -1);
        EXPECT_EQ(fault.failures(), 1u);
    }
    // Creation fails before the user is asked anything, in all of these cases.
    EXPECT_TRUE(user.views.empty());
}

// A user who never stops is taken to have pressed Esc in the end; a
// procedure that ignores even that is closed.
TEST(DialogManager, EndlessUsersAreStopped) {
    CallbackUser busy([](const PtxDialogView&, PtxDialogAction& a) {
        a = focus(kOk);
        return true;
    });
    // Keeping a snapshot of each of the 100000 steps would only cost memory.
    busy.keepViews = false;
    EXPECT_EQ(run_plain(busy), 0);
    // The manager gives up after 100000 steps and sends Cancel, on which PlainProc ends the dialog
    // with 0.
    EXPECT_EQ(busy.steps, 100000u);

    g_endOnCancel = false;
    // Each refusal counts as Cancel, which PlainProc now ignores, so the manager asks again until
    // it reaches the same limit and closes the dialog itself.
    CallbackUser gone([](const PtxDialogView&, PtxDialogAction&) { return false; });
    gone.keepViews = false;
    const int16_t result = run_plain(gone);
    // Restored before the checks, so that no later run is left with a procedure that never ends.
    g_endOnCancel = true;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(gone.steps, 100000u);
}

TEST(DialogManager, MessageBoxGoesToTheUser) {
    CallbackUser user([](const PtxDialogView&, PtxDialogAction&) { return false; });
    {
        InstalledUser installed(user.user());
        EXPECT_EQ(MessageBox(0, "text", "caption", MB_OK), IDOK);
        // A null text is shown as an empty one, and a null caption as "Error".
        EXPECT_EQ(MessageBox(0, nullptr, nullptr, MB_OK), IDOK);
    }
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[0].text, "text");
    EXPECT_EQ(user.shown[0].caption, "caption");
    EXPECT_EQ(user.shown[1].text, "");
    EXPECT_EQ(user.shown[1].caption, "Error");
    EXPECT_EQ(MessageBox(0, "nobody", "there", MB_OK), 0);  // no user: no box
}

}  // namespace
