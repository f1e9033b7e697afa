// The terminal dialog's rules, without a terminal: the filter's own options
// dialog runs in the module, and a table of input events (keys, the mouse
// button going down and up on a control, the screen changing size) is fed
// to the rules. Each case names the actions the dialog manager receives and
// what the dialog ends with. The layout cases check where the controls land
// on screens of many sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/conversion_options.h"
#include "module/import_session.h"
#include "module/module_loader.h"
#include "terminal/box_input.h"
#include "terminal/dialog_choices.h"
#include "terminal/dialog_input.h"
#include "terminal/dialog_layout.h"

namespace ptx::host {
namespace {

// The screen each script starts on, as rows then columns. A Resize step replaces it for the rest
// of that one run.
constexpr ScreenSize kScreen{24, 80};

// One thing the person does. Mouse steps name a control; the cell is found
// in the layout of the view the step meets.
struct Step {
    // The kind says which of the other fields count: key for Key, ch for Char, id for Press and
    // Release, size for Resize. The rest keep fillers that run() does not read.
    enum class Kind { Key, Char, Press, Release, Resize } kind;
    Key key = Key::Escape;
    char ch = 0;
    int id = 0;
    ScreenSize size{};
};
// These makers fill Step by position, so a change in the order of its fields must be carried into
// all five.
Step key(Key k) { return {Step::Kind::Key, k, 0, 0, {}}; }
Step ch(char c) { return {Step::Kind::Char, Key::Escape, c, 0, {}}; }
Step press(int id) { return {Step::Kind::Press, Key::Escape, 0, id, {}}; }
Step release(int id) { return {Step::Kind::Release, Key::Escape, 0, id, {}}; }
Step resize(int rows, int cols) { return {Step::Kind::Resize, Key::Escape, 0, 0, {rows, cols}}; }
// Two steps, not one: run() feeds them to the rules apart, so a case can put a resize or another
// control's release between them.
std::vector<Step> click(int id) { return {press(id), release(id)}; }

// Joins the parts in order into one flat script. Parts are lists because click() and typed() give
// several steps; one() wraps a single step to match.
std::vector<Step> steps(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
std::vector<Step> one(Step s) { return {s}; }
std::vector<Step> typed(const std::string& text) {
    std::vector<Step> s;
    for (char c : text) s.push_back(ch(c));
    return s;
}

// A copy of a view that outlives the call that showed it.
struct OwnedView {
    std::vector<PtxControlView> controls;
    std::vector<std::string> texts;
    PtxDialogView view{};

    // The copied controls still point at the caller's texts, and the copied view at the caller's
    // controls; the body turns both to this object's own storage.
    explicit OwnedView(const PtxDialogView& v) : controls(v.controls, v.controls + v.count), view(v) {
        for (const auto& c : controls) texts.emplace_back(c.text != nullptr ? c.text : "");
        // A separate pass, after all the texts are in place: growing the vector moves its strings,
        // and a short string keeps its characters inside itself, so a pointer taken earlier could
        // dangle.
        for (std::size_t i = 0; i < controls.size(); ++i) controls[i].text = texts[i].c_str();
        view.controls = controls.data();
    }
    // A copy's view would still point into the vectors of the object it was copied from. Declaring
    // this also leaves the type without a move, so it is handed about by unique_ptr.
    OwnedView(const OwnedView&) = delete;
    const PtxControlView& control(int id) const {
        for (const auto& c : controls) {
            if (c.id == id) return c;
        }
        throw std::runtime_error("no control " + std::to_string(id));
    }
};

// The cell a mouse step aims at: the control's text for a check box (where
// a person clicks), its first cell otherwise.
InputEvent mouse_event(const Step& s, const PtxDialogView& view, const DialogLayout& layout) {
    // The view and the layout list the controls in the same order, so one index serves both.
    for (uint16_t i = 0; i < view.count; ++i) {
        if (view.controls[i].id != s.id) continue;
        const CellRect& r = layout.controls[i];
        // Four cells in is past the "[ ] " of a check box, on the first letter of its label. The
        // minimum keeps a narrow control's click inside it: at width 3 the offset is 2.
        const int col = r.col + (view.controls[i].classId == PTX_CLASS_BUTTON ? std::min(4, r.width - 1) : 0);
        return s.kind == Step::Kind::Press ? InputEvent::press(r.row, col) : InputEvent::release(r.row, col);
    }
    // The failure is recorded but does not stop the run, as a fatal assertion cannot be used in a
    // function that returns a value. The resize event merely gives the caller something to feed.
    ADD_FAILURE() << "no control " << s.id;
    return InputEvent::resize();
}

// Puts an action into the short form the expected lists use. Typing that leaves the field empty
// gives "type 6 " with its trailing blank, which the Backspace case relies on.
std::string describe(const PtxDialogAction& a) {
    switch (a.kind) {
    case PTX_ACTION_CLICK: return "click " + std::to_string(a.id);
    case PTX_ACTION_FOCUS: return "focus " + std::to_string(a.id);
    case PTX_ACTION_TYPE: return "type " + std::to_string(a.id) + " " + a.text;
    default: return "?";
    }
}

struct Outcome {
    std::vector<std::string> actions;  // as the dialog manager received them
    // It can also be "failed " and the status, when opening ends with a status that is neither
    // zero nor the cancel.
    std::string ended;                 // "ok: <choices>", "cancelled"
    std::vector<std::string> messages;
    // Compares all three members, so a case also fails on an unexpected message or a different
    // ending.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by its name and argument type when an EXPECT_EQ fails, so it has to stay
// in the namespace of Outcome.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "actions {";
    for (const auto& a : o.actions) *os << " [" << a << "]";
    *os << " } ended [" << o.ended << "] messages {";
    for (const auto& m : o.messages) *os << " [" << m << "]";
    *os << " }";
}

// The module is loaded once and the file written once for the whole suite; what changes from run
// to run lives in run() itself.
class DialogRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // The raw pointer takes over ownership from the loader's smart pointer, and
        // TearDownTestSuite deletes it.
        module_ = FilterModule::load(PLAINTX_MODULE_PATH, &error).release();
        ASSERT_NE(module_, nullptr) << error;
        // The process id keeps test processes running side by side from writing or removing each
        // other's file.
        file_ = (std::filesystem::temp_directory_path() / ("ptx-rules-" + std::to_string(getpid()) + ".TXT")).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test opens it.
        std::ofstream(file_, std::ios::binary) << "A line of text.\r\n    Another    with  blanks.\r\n";
    }
    static void TearDownTestSuite() {
        std::filesystem::remove(file_);
        delete module_;
        module_ = nullptr;
    }

    // Runs the options dialog with the steps as the person's input. When the
    // steps run out the person has gone (the dialog manager cancels).
    // `seen` is given each view the rules are shown, with its layout.
    Outcome run(const std::vector<Step>& script,
                const std::function<void(const PtxDialogView&, const DialogInput&)>& seen = nullptr) {
        // Everything the callbacks need, reached through ctx: they are plain function pointers and
        // can capture nothing. The input and the script position stay here between calls, so the
        // focus, a held button and the remaining steps carry over from view to view.
        struct Run {
            const std::vector<Step>* script;
            std::size_t next = 0;
            ScreenSize size = kScreen;
            DialogInput input;
            Outcome outcome;
            const std::function<void(const PtxDialogView&, const DialogInput&)>* seen;
        } r{&script, 0, kScreen, {}, {}, &seen};
        PtxUser user{};
        user.ctx = &r;
        // Called for the next action on the view shown. It returns 1 with the action filled in, or
        // 0 when the person has left, which ends as a cancel.
        user.nextAction = [](void* ctx, const PtxDialogView* view, PtxDialogAction* action) -> int {
            auto& r = *static_cast<Run*>(ctx);
            // The rules must meet the view before the observer looks at them, or selected() would
            // answer for the view before.
            r.input.show(*view);
            if (*r.seen) (*r.seen)(*view, r.input);
            // Steps that yield no action are used up here, on the same view. A click's press
            // waits, for example, and its release then returns the click.
            while (r.next < r.script->size()) {
                const Step& s = (*r.script)[r.next++];
                // Laid out afresh for each step, because a Resize step changes the size while the
                // view stays the same.
                const DialogLayout layout = lay_out_dialog(*view, r.size);
                InputEvent e = InputEvent::resize();
                switch (s.kind) {
                case Step::Kind::Key: e = InputEvent::of(s.key); break;
                case Step::Kind::Char: e = InputEvent::character(s.ch); break;
                case Step::Kind::Press:
                case Step::Kind::Release: e = mouse_event(s, *view, layout); break;
                // The event is already a resize, so only the size is kept. It counts from the next
                // step, as this step's layout is made.
                case Step::Kind::Resize: r.size = s.size; break;
                }
                const DialogResponse resp = r.input.handle(*view, layout, e);
                if (resp.kind == DialogResponse::Kind::Wait) continue;
                if (resp.kind == DialogResponse::Kind::Leave) {
                    r.outcome.actions.push_back("leave");
                    return 0;
                }
                *action = resp.action;
                // The mark tells a Cancel forced by a small screen from one the person chose,
                // though the dialog manager receives the same click 2.
                r.outcome.actions.push_back(describe(resp.action) + (resp.tooSmall ? " (too small)" : ""));
                if (action->kind == PTX_ACTION_CLICK && action->id == PTX_IDOK) {
                    // The choices are read from the view as it stands when OK is pressed. If the
                    // dialog refuses them and stays open, a later OK overwrites this text: after a
                    // refused 2, the 5 is what remains.
                    r.outcome.ended = "ok: " + script_text(choices_of(*view));
                }
                return 1;
            }
            return 0;
        };
        // Notes the text and answers OK at once, so a message uses up no step of the script.
        user.messageBox = [](void* ctx, const char* /*caption*/, const char* text, uint16_t) -> int {
            static_cast<Run*>(ctx)->outcome.messages.push_back(text);
            return PTX_IDOK;
        };
        const FilterApi& api = module_->api();
        // Made before the session, so the callbacks are in place when the file is opened, and
        // destroyed after it. Both go before the user and the run state they point to.
        UserInstallation installed(api, &user, nullptr, nullptr);
        ImportSession session(api);
        // The whole dialog runs inside this call; by its return the callbacks have filled the
        // outcome.
        const uint16_t status = session.open(file_);
        // A status other than zero replaces whatever an OK wrote, so "ok:" stands only if the
        // opening succeeded too.
        if (status != 0) {
            r.outcome.ended = status == PTX_CANCELLED ? "cancelled" : "failed " + std::to_string(status);
        }
        return r.outcome;
    }

    static FilterModule* module_;
    static std::string file_;
};
FilterModule* DialogRules::module_ = nullptr;
std::string DialogRules::file_;

// Compared whole with what the module passes to the message box, its line break and tab included.
const std::string kTooFew = "Number of spaces must be greater \r\n\t than 2.";

struct RuleCase {
    const char* name;
    std::vector<Step> input;
    Outcome expected;
};

// In the expected lists 1 is OK and 2 is Cancel, the other numbers are the controls' ids, and an
// event that only waits leaves no entry. With "123" the field takes 1 and then 12, and the 3 gives
// no action. Enter then closes the dialog, so the "45" and the second Enter after it are never
// read; had 12 been refused they would show up as further actions.
TEST_F(DialogRules, EventsBecomeTheDialogManagersActions) {
    const std::vector<RuleCase> cases = {
        {"a click is the press and the release on one control",
         steps({click(IDC_MONOSPACE), one(key(Key::Enter))}),
         {{"click 7", "click 1"}, "ok: click 7; click 1", {}}},
        {"the key after a click does not click again",
         steps({click(IDC_MONOSPACE), one(key(Key::Down)), one(key(Key::Enter))}),
         {{"click 7", "focus 1", "click 1"}, "ok: click 7; click 1", {}}},
        {"a press alone clicks nothing", steps({one(press(IDC_MONOSPACE)), one(key(Key::Enter))}),
         {{"click 1"}, "ok: click 1", {}}},
        {"a release away from the press clicks nothing",
         steps({one(press(IDC_MONOSPACE)), one(release(IDC_STRIP_CR)), one(release(IDC_MONOSPACE)), one(key(Key::Enter))}),
         {{"click 1"}, "ok: click 1", {}}},
        {"disabled controls take no click",
         steps({click(IDC_TABLES_LISTS), click(IDC_NBR_SPACES), one(key(Key::Escape))}),
         {{"click 2"}, "cancelled", {}}},
        {"a control enabled by another takes a click",
         steps({click(IDC_STRIP_CR), click(IDC_TABLES_LISTS), one(key(Key::Enter))}),
         {{"click 3", "click 9", "click 1"}, "ok: click 3; click 9; click 1", {}}},
        {"Tab goes through the tab stops, passing the disabled field",
         steps({one(key(Key::Tab)), one(key(Key::Tab)), one(key(Key::BackTab)), one(key(Key::Escape))}),
         {{"focus 2", "focus 1", "focus 2", "click 2"}, "cancelled", {}}},
        {"Tab reaches the field once its box is checked",
         steps({click(IDC_SPACES), one(key(Key::Tab)), one(key(Key::Tab)), one(key(Key::Tab)), one(key(Key::Enter))}),
         {{"click 5", "focus 1", "focus 2", "focus 6", "click 1"}, "ok: click 5; type 6 3; click 1", {}}},
        {"the arrows go through every control that takes the focus",
         steps({one(key(Key::Down)), one(key(Key::Down)), one(key(Key::Down)), one(key(Key::Right)),
                one(key(Key::Up)), one(ch(' ')), one(key(Key::Enter))}),
         {{"focus 2", "focus 3", "focus 5", "focus 7", "focus 5", "click 5", "click 1"},
          "ok: click 5; type 6 3; click 1", {}}},
        {"Space presses the focused box, Enter the default button",
         steps({one(key(Key::Down)), one(key(Key::Down)), one(ch(' ')), one(key(Key::Enter))}),
         {{"focus 2", "focus 3", "click 3", "click 1"}, "ok: click 3; click 1", {}}},
        {"Enter presses the focused push button", steps({one(key(Key::Tab)), one(key(Key::Enter))}),
         {{"focus 2", "click 2"}, "cancelled", {}}},
        {"Ctrl-C is Cancel", one(key(Key::Interrupt)), {{"click 2"}, "cancelled", {}}},
        {"No conversion again clears the other boxes",
         steps({click(IDC_MONOSPACE), click(IDC_STRIP_CR), click(IDC_MONOSPACE), click(IDC_STRIP_CR), one(key(Key::Enter))}),
         {{"click 7", "click 3", "click 7", "click 3", "click 1"}, "ok: click 1", {}}},
        {"typing replaces the number the field was given",
         steps({click(IDC_SPACES), typed("4"), one(key(Key::Enter))}),
         {{"click 5", "type 6 4", "click 1"}, "ok: click 5; type 6 4; click 1", {}}},
        {"the field holds two digits, the room it has",
         steps({click(IDC_SPACES), typed("123"), one(key(Key::Enter)), typed("45"), one(key(Key::Enter))}),
         {{"click 5", "type 6 1", "type 6 12", "click 1"}, "ok: click 5; type 6 12; click 1", {}}},
        {"after a refused number typing replaces it",
         steps({click(IDC_SPACES), typed("2"), one(key(Key::Enter)), typed("5"), one(key(Key::Enter))}),
         {{"click 5", "type 6 2", "click 1", "type 6 5", "click 1"}, "ok: click 5; type 6 5; click 1", {kTooFew}}},
        {"Backspace on the selected text clears it, then typing appends",
         steps({click(IDC_SPACES), one(key(Key::Backspace)), typed("7"), typed("9"), one(key(Key::Backspace)),
                one(key(Key::Enter))}),
         {{"click 5", "type 6 ", "type 6 7", "type 6 79", "type 6 7", "click 1"}, "ok: click 5; type 6 7; click 1",
          {}}},
        {"a click on the field focuses it and selects its text",
         steps({click(IDC_SPACES), one(key(Key::Tab)), click(IDC_NBR_SPACES), typed("8"), one(key(Key::Enter))}),
         {{"click 5", "focus 1", "focus 6", "type 6 8", "click 1"}, "ok: click 5; type 6 8; click 1", {}}},
        {"on a screen too small only Esc, Ctrl-C and Enter count, as Cancel",
         steps({one(resize(12, 50)), click(IDC_MONOSPACE), one(key(Key::Tab)), typed(" "), one(key(Key::Enter))}),
         {{"click 2 (too small)"}, "cancelled", {}}},
        {"a screen made large enough shows the dialog again",
         steps({one(resize(12, 50)), one(key(Key::Tab)), one(resize(15, 59)), click(IDC_MONOSPACE),
                one(key(Key::Enter))}),
         {{"click 7", "click 1"}, "ok: click 7; click 1", {}}},
        {"a click begun before the screen changed size is no click",
         steps({one(press(IDC_MONOSPACE)), one(resize(30, 100)), one(release(IDC_MONOSPACE)), one(key(Key::Enter))}),
         {{"click 1"}, "ok: click 1", {}}},
        {"the person gone is a cancel", {}, {{}, "cancelled", {}}},
    };
    // Each case gets its own session and input, so none depends on the one before, and a failure
    // does not keep the rest from running.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.input), c.expected);
    }
}

TEST_F(DialogRules, TheFieldIsSelectedWhenTheFocusComesToIt) {
    // Whether the field's text stands selected in each view the rules see.
    std::vector<std::string> seen;
    // A view is noted once for each call for an action, not once for each step: the press of the
    // click waits and adds none.
    run(steps({click(IDC_SPACES), typed("2"), one(key(Key::Enter)), typed("5"), one(key(Key::Escape))}),
        [&](const PtxDialogView& view, const DialogInput& input) {
            for (uint16_t i = 0; i < view.count; ++i) {
                if (view.controls[i].focused != 0) {
                    seen.push_back(std::to_string(view.controls[i].id) + (input.selected() ? " selected" : ""));
                }
            }
        });
    // One entry for each view: the start on OK, the field reached by checking its box, the typed 2
    // that ends the selection, the refusal that selects again, and the typed 5. Esc is answered
    // from that fifth view, so no sixth follows.
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "6 selected", "6", "6 selected", "6"}));
}

// The first view of the dialog, kept.
std::unique_ptr<OwnedView> first_view(const std::function<Outcome(const std::vector<Step>&,
                                                                  const std::function<void(const PtxDialogView&,
                                                                                           const DialogInput&)>&)>& run) {
    std::unique_ptr<OwnedView> kept;
    // With an empty script the dialog is shown, finds no step and is cancelled, which is enough to
    // see a view.
    run({}, [&](const PtxDialogView& v, const DialogInput&) {
        // The view is copied here, within the callback, for use after the dialog has closed. The
        // result stays null if no view was shown, so callers check it.
        if (!kept) kept = std::make_unique<OwnedView>(v);
    });
    return kept;
}

TEST_F(DialogRules, EveryControlLiesInsideTheFrameOnEveryScreenLargeEnough) {
    const auto view = first_view([this](const auto& s, const auto& f) { return run(s, f); });
    ASSERT_NE(view, nullptr);
    // The size the layout says it needs sets the bounds below, so the test follows the dialog if
    // its controls change.
    const DialogLayout at80 = lay_out_dialog(view->view, kScreen);
    ASSERT_TRUE(at80.fits);
    EXPECT_FALSE(lay_out_dialog(view->view, {12, 50}).fits);
    // One row short with columns to spare, then one column short with rows to spare: neither
    // dimension may make up for the other.
    EXPECT_FALSE(lay_out_dialog(view->view, {at80.needed.rows - 1, 200}).fits);
    EXPECT_FALSE(lay_out_dialog(view->view, {200, at80.needed.cols - 1}).fits);
    // Eleven heights by twenty-one widths, starting from the exact least size, where an error of
    // one cell would show.
    for (int rows = at80.needed.rows; rows <= at80.needed.rows + 30; rows += 3) {
        for (int cols = at80.needed.cols; cols <= at80.needed.cols + 140; cols += 7) {
            const DialogLayout l = lay_out_dialog(view->view, {rows, cols});
            ASSERT_TRUE(l.fits);
            EXPECT_GE(l.frame.top, 0);
            EXPECT_LE(l.frame.top + l.frame.height, rows);
            EXPECT_LE(l.frame.left + l.frame.width, cols);
            for (std::size_t i = 0; i < l.controls.size(); ++i) {
                const CellRect& r = l.controls[i];
                EXPECT_GT(r.row, l.frame.top) << "control " << i;
                // The frame's last row is top + height - 1, and the strict comparison keeps
                // controls off it as well as off the top border.
                EXPECT_LT(r.row, l.frame.top + l.frame.height - 1) << "control " << i;
                EXPECT_GT(r.col, l.frame.left) << "control " << i;
                // The sum is the first column after the control. Kept below the frame's end, it
                // leaves the right border free: in a frame over columns 10 to 59, a control may
                // reach column 58.
                EXPECT_LT(r.col + r.width, l.frame.left + l.frame.width) << "control " << i;
            }
        }
    }
}

TEST_F(DialogRules, TheFieldStandsOnTheBlanksOfItsBoxAndAClickThereIsForTheField) {
    const auto view = first_view([this](const auto& s, const auto& f) { return run(s, f); });
    ASSERT_NE(view, nullptr);
    const DialogLayout l = lay_out_dialog(view->view, kScreen);
    // Positions in the view's list, not ids; they index the layout too and are what control_at
    // returns.
    std::size_t box = 0, field = 0;
    for (std::size_t i = 0; i < view->controls.size(); ++i) {
        if (view->controls[i].id == IDC_SPACES) box = i;
        if (view->controls[i].id == IDC_NBR_SPACES) field = i;
    }
    const std::string label = view->controls[box].text;
    const CellRect& b = l.controls[box];
    const CellRect& f = l.controls[field];
    ASSERT_EQ(f.row, b.row);
    EXPECT_EQ(f.width, 2);  // "3" to "79"
    // A blank before and after it, so no digit touches a word.
    for (int col = f.col - 1; col <= f.col + f.width; ++col) {
        // Turns a screen column into a position in the label. With the box at column 10 and the
        // field at 20, columns 19 to 22 are read as label positions 5 to 8.
        const int at = col - (b.col + 4);  // after "[ ] "
        // Both bounds are fatal checks, because the label is indexed with this value next.
        ASSERT_GE(at, 0);
        ASSERT_LT(at, static_cast<int>(label.size()));
        EXPECT_EQ(label[static_cast<std::size_t>(at)], ' ') << "column " << col << " of \"" << label << "\"";
    }
    for (int col = f.col; col < f.col + f.width; ++col) {
        // These cells lie within the box's label as well, so this holds the field to winning where
        // the two overlap.
        EXPECT_EQ(control_at(view->view, l, f.row, col), static_cast<int>(field));
    }
    // The box keeps its own cells outside the field, so it can still be checked and unchecked by
    // the mouse.
    EXPECT_EQ(control_at(view->view, l, b.row, b.col), static_cast<int>(box));
    EXPECT_EQ(control_at(view->view, l, l.frame.top + 1, l.frame.left + 2), -1);  // the title
}

TEST(BoxRules, ButtonsByKeyAndByClick) {
    const BoxLayout layout = lay_out_box("plaintx", "Cannot find A.TXT. Insert the disk that holds it.",
                                         {"Retry", "Cancel"}, kScreen);
    // Fatal, since the next line indexes both buttons.
    ASSERT_EQ(layout.buttons.size(), 2u);
    const CellRect retry = layout.buttons[0], cancel = layout.buttons[1];
    // The buttons may touch but not overlap, or the press on one and release on the other below
    // would not be distinct places.
    EXPECT_LE(retry.col + retry.width, cancel.col);
    struct Case {
        const char* name;
        std::vector<InputEvent> events;
        std::optional<std::size_t> chosen;
    };
    // The number is the position of the chosen button, and nullopt means the box is still waiting.
    // Right pressed twice goes from 0 to 1 and round to 0, so Enter then gives Retry.
    const std::vector<Case> cases = {
        {"Enter presses the first", {InputEvent::of(Key::Enter)}, 0},
        {"Esc presses the escape button", {InputEvent::of(Key::Escape)}, 1},
        {"Ctrl-C too", {InputEvent::of(Key::Interrupt)}, 1},
        {"Tab, then Space", {InputEvent::of(Key::Tab), InputEvent::character(' ')}, 1},
        {"round and back", {InputEvent::of(Key::Right), InputEvent::of(Key::Right), InputEvent::of(Key::Enter)}, 0},
        {"a click on Cancel", {InputEvent::press(cancel.row, cancel.col), InputEvent::release(cancel.row, cancel.col)}, 1},
        {"a press on Cancel, released on Retry",
         {InputEvent::press(cancel.row, cancel.col), InputEvent::release(retry.row, retry.col)},
         std::nullopt},
        {"a click beside the buttons", {InputEvent::press(retry.row, retry.col - 1), InputEvent::release(retry.row, retry.col - 1)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two buttons, with Esc and Ctrl-C standing for the one at position 1. A new input for
        // each case starts with the first button focused and no press held.
        BoxInput input(2, 1);
        std::optional<std::size_t> chosen;
        for (const auto& e : c.events) {
            // Once a button is chosen the remaining events are not fed, so a later one cannot
            // replace the answer.
            if (!chosen) chosen = input.handle(layout, e);
        }
        EXPECT_EQ(chosen, c.chosen);
    }
}

TEST(BoxRules, TextIsWrappedToTheScreen) {
    // One word with no blank to break at, longer than the widest screen tried, so it has to be cut
    // inside.
    const std::string path(150, 'a');
    for (const ScreenSize size : {ScreenSize{24, 80}, ScreenSize{12, 50}, ScreenSize{10, 32}}) {
        const BoxLayout b = lay_out_box("plaintx", "Cannot find " + path + ". Insert the disk that holds it.",
                                        {"Retry", "Cancel"}, size);
        // A line may end exactly at the screen's edge. The sizes tried have at least 32 columns,
        // so here the limit is the screen's own width.
        for (const auto& line : b.lines) EXPECT_LE(b.textCol + width_of(line), std::max(size.cols, 32));
        std::string joined;
        // Joined with nothing between, so the 150 letters are found only if each cut neither drops
        // nor adds a character. At 32 columns the name takes at least five lines.
        for (const auto& line : b.lines) joined += line;
        EXPECT_NE(joined.find(path), std::string::npos) << "the name is cut, not lost";
    }
}

}  // namespace
}  // namespace ptx::host
