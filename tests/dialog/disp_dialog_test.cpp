// DispDialog's result for every message and command id, called inside the
// running dialog; the ids that answer 0 leave the dialog as it was.
#include <gtest/gtest.h>

#include "dialog_harness.h"
#include "dialog_manager.h"

namespace {

using namespace dlgtest;

// One call to DispDialog and its answer. changesNothing also asks that the dialog look the same
// afterwards, which an answer of 1 does not rule out.
struct Call {
    uint16_t message, wParam;
    int16_t result;
    bool changesNothing;
};

class DispDialogCalls : public ::testing::TestWithParam<Call> {};

// Makes the call from inside the first step, while the options dialog is open, and uses the second
// step to see its effect.
TEST_P(DispDialogCalls, AnswersAsTheTableSays) {
    const Call& call = GetParam();
    // No row expects -99, so it shows up if the step never ran.
    int16_t got = -99;
    int step = 0;
    CallbackUser user([&](const PtxDialogView&, PtxDialogAction& a) {
        if (step++ == 0) {
            got = DispDialog(GetActiveWindow(), call.message, call.wParam, 0);
            a = focus(-32000);  // no such control: a step that changes nothing
            return true;
        }
        return false;
    });
    const DialogRun r = run_setup(user.user());
    EXPECT_EQ(got, call.result);
    if (call.changesNothing) {
        // View 0 was taken before the call and view 1 after it. The user then cancels, which gives
        // the result 0.
        ASSERT_EQ(user.views.size(), 2u);
        EXPECT_EQ(user.views[0], user.views[1]);
        EXPECT_EQ(r.result, 0);
    }
    EXPECT_TRUE(r.heapRestored);
}

constexpr uint16_t WM_NULL = 0x0000, WM_PAINT = 0x000F, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113;

// Ids 6 and 8 answer 1 yet leave the freshly opened dialog alone. The rows with other messages
// reuse ids such as 1 and 3 to show that the id counts only under WM_COMMAND.
INSTANTIATE_TEST_SUITE_P(
    Dialog, DispDialogCalls,
    ::testing::Values(
        Call{WM_COMMAND, 0, 0, true}, Call{WM_COMMAND, 1, 1, false}, Call{WM_COMMAND, 2, 0, false},
        Call{WM_COMMAND, 3, 1, false}, Call{WM_COMMAND, 4, 0, true}, Call{WM_COMMAND, 5, 1, false},
        Call{WM_COMMAND, 6, 1, true}, Call{WM_COMMAND, 7, 1, false}, Call{WM_COMMAND, 8, 1, true},
        Call{WM_COMMAND, 9, 1, false}, Call{WM_COMMAND, 10, 0, true}, Call{WM_COMMAND, 11, 0, true},
        Call{WM_COMMAND, 12, 0, true}, Call{WM_COMMAND, 0xFFFF, 0, true}, Call{WM_INITDIALOG, 0, 1, true},
        Call{WM_NULL, 1, 0, true}, Call{WM_PAINT, 0, 0, true}, Call{WM_SYSCOMMAND, 1, 0, true},
        Call{WM_TIMER, 3, 0, true}, Call{0xFFFF, 1, 0, true}));

// Commands 1 and 2 end the dialog, with 1 and 0.
TEST(DispDialog, OkAndCancelEndTheDialog) {
    for (const auto& [id, expected] : {std::pair{1, 1}, std::pair{2, 0}}) {
        CallbackUser user([&, id = id](const PtxDialogView&, PtxDialogAction& a) {
            DispDialog(GetActiveWindow(), WM_COMMAND, static_cast<uint16_t>(id), 0);
            a = focus(-32000);
            // The step claims to have more to do, yet only one view is expected: once the dialog
            // has ended, the user is not asked again.
            return true;
        });
        const DialogRun r = run_setup(user.user());
        EXPECT_EQ(r.result, expected) << "id " << id;
        EXPECT_EQ(user.views.size(), 1u) << "id " << id;
    }
}

// Called by a host outside any dialog, DispDialog touches no memory.
TEST(DispDialog, OutsideADialogDoesNothing) {
    ensure_module();
    // Taken after the module is set up, so that only the calls below can move the mark.
    const HeapMark before = heap_mark();
    for (uint16_t id = 0; id <= 12; ++id) DispDialog(0x1234, WM_COMMAND, id, 0);
    DispDialog(0, WM_INITDIALOG, 0, 0);
    EXPECT_EQ(heap_mark(), before);
}

}  // namespace
