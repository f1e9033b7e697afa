// What the dialog tests share: a module to run the dialog on, users
// that follow scripts or callbacks, and snapshots of what the user saw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "options_dialog.h"
#include "plaintx.h"
#include "plaintx_resource_ids.h"
#include "scripted_user.h"
#include "win_types.h"

namespace dlgtest {

// Control ids of the options dialog, as plaintx.rc names them.
enum : int16_t {
    kOk = IDOK,
    kCancel = IDCANCEL,
    kStripCR = IDC_STRIP_CR,
    kSpaces = IDC_SPACES,
    kField = IDC_NBR_SPACES,
    kMono = IDC_MONOSPACE,
    kNoConv = IDC_NO_CONVERSION,
    kTables = IDC_TABLES_LISTS
};

// Sets up the local heap and registers the filter module with its compiled
// resources, once per process.
void ensure_module();

struct ControlState {
    int16_t id = 0;
    uint16_t classId = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string text;
    bool checked = false, enabled = false, focused = false;
    bool operator==(const ControlState&) const = default;
};

struct Snapshot {
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
    std::vector<ControlState> controls;
    const ControlState& operator[](int16_t id) const;  // first control with that id
    bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot(const PtxDialogView& view);

struct Shown {
    std::string caption, text;
    uint16_t style = 0;
};

PtxDialogAction click(int16_t id);
PtxDialogAction type(int16_t id, std::string_view text);
PtxDialogAction focus(int16_t id);

// A user whose every step is a callback: it sees the dialog and either fills
// in an action (true) or has nothing more to do (false: Cancel). Every view
// is kept; message boxes are kept and answered OK.
class CallbackUser {
public:
    using Step = std::function<bool(const PtxDialogView&, PtxDialogAction&)>;
    explicit CallbackUser(Step step) : step_(std::move(step)) {}
    PtxUser user();
    std::vector<Snapshot> views;  // every view, unless keepViews is off
    std::vector<Shown> shown;
    std::size_t steps = 0;
    bool keepViews = true;

private:
    static int next(void* ctx, const PtxDialogView* view, PtxDialogAction* action);
    static int box(void* ctx, const char* caption, const char* text, uint16_t style);
    Step step_;
};

// A user that takes the given actions in order, then cancels.
CallbackUser::Step actions(std::vector<PtxDialogAction> list);

// Installs a user for its lifetime; none afterwards.
class InstalledUser {
public:
    explicit InstalledUser(PtxUser user);
    ~InstalledUser();
    InstalledUser(const InstalledUser&) = delete;
    InstalledUser& operator=(const InstalledUser&) = delete;
};

struct HeapMark {
    uint16_t freeBytes = 0, usedBlocks = 0;
    bool operator==(const HeapMark&) const = default;
};
HeapMark heap_mark();

// One SetupDialog on a zero-filled ImportState, with the user installed.
struct DialogRun {
    int16_t result = 0;
    ImportState state{};
    bool heapRestored = false;
};
DialogRun run_setup(PtxUser user, bool withModule = true);

// The same with a ScriptedUser following `script`.
struct ScriptRun {
    DialogRun run;
    std::vector<ptx::RecordedMessage> messages;
    bool ranOut = false;
};
ScriptRun run_script(std::string_view script);

// The texts of the validation messages, as the user reads them.
inline constexpr const char* kCaption = "Ascii import filter";
inline constexpr const char* kTooFew = "Number of spaces must be greater \r\n\t than 2.";
inline constexpr const char* kTooMany = "Number of spaces must be less than 80.";
inline constexpr const char* kInvalid = "Number of spaces invalid.";

}  // namespace dlgtest
