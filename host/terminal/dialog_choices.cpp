/*
 * Reads the checked boxes and the number out of a view and lists the clicks and typing that repeat
 * them, with OK last because it confirms the rest. An unchecked box yields no action, so the list
 * relies on a fresh dialog starting with that box clear.
 */
#include "terminal/dialog_choices.h"

#include <string>

#include "plaintx_resource_ids.h"

namespace ptx::host {

std::vector<ScriptAction> choices_of(const PtxDialogView& view) {
    auto control = [&](int id) -> const PtxControlView* {
        for (uint16_t i = 0; i < view.count; ++i) {
            if (view.controls[i].id == id) return &view.controls[i];
        }
        return nullptr;
    };
    auto checked = [&](int id) {
        const PtxControlView* c = control(id);
        // A control absent from the view counts as unchecked.
        return c != nullptr && c->checked != 0;
    };
    std::vector<ScriptAction> a;
    auto click = [&a](int id) { a.push_back({ScriptAction::Kind::Click, id, {}}); };
    if (checked(IDC_STRIP_CR)) click(IDC_STRIP_CR);
    if (checked(IDC_TABLES_LISTS)) click(IDC_TABLES_LISTS);
    if (checked(IDC_SPACES)) {
        click(IDC_SPACES);
        const PtxControlView* field = control(IDC_NBR_SPACES);
        // The number is typed even when the field is missing or has no text, then as an empty
        // string.
        a.push_back({ScriptAction::Kind::Type, IDC_NBR_SPACES,
                     field != nullptr && field->text != nullptr ? field->text : ""});
    }
    if (checked(IDC_MONOSPACE)) click(IDC_MONOSPACE);
    click(PTX_IDOK);
    return a;
}

}  // namespace ptx::host
