#include "terminal/dialog_choices.h"

#include <string>

#include "cli/conversion_options.h"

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
        return c != nullptr && c->checked != 0;
    };
    std::vector<ScriptAction> a;
    auto click = [&a](int id) { a.push_back({ScriptAction::Kind::Click, id, {}}); };
    if (checked(kIdStripCr)) click(kIdStripCr);
    if (checked(kIdKeepTables)) click(kIdKeepTables);
    if (checked(kIdSpaces)) {
        click(kIdSpaces);
        const PtxControlView* field = control(kIdSpacesField);
        a.push_back({ScriptAction::Kind::Type, kIdSpacesField,
                     field != nullptr && field->text != nullptr ? field->text : ""});
    }
    if (checked(kIdMono)) click(kIdMono);
    click(kIdOk);
    return a;
}

}  // namespace ptx::host
