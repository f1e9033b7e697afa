// The choices a view of the options dialog shows, as the actions that make
// them in a fresh dialog: what the person confirmed with OK, to answer the
// rest of a run's files alike.
#pragma once

#include <vector>

#include "plaintx.h"
#include "scripted_user.h"

namespace ptx::host {

std::vector<ScriptAction> choices_of(const PtxDialogView& view);

}  // namespace ptx::host
