// The import options of the command line, and the dialog actions they stand
// for: the options are answered in the filter's own dialog, so that its
// rules and its validation decide, exactly as for a person at the dialog.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plaintx_resource_ids.h"
#include "scripted_user.h"

namespace ptx::host {

struct ConversionOptions {
    bool stripCr = false;
    bool keepTables = false;
    bool mono = false;
    std::optional<std::string> spaces;        // as typed (UTF-8)
    std::optional<std::string> dialogScript;  // --dialog
    // --reflow: the host decides the paragraphs itself, from every line the
    // filter gives when the dialog is answered "no conversion".
    bool reflow = false;

    bool any() const { return stripCr || keepTables || mono || spaces || dialogScript || reflow; }
};

// "click 3; click 9; click 5; type 6 N; click 7; click 1", the parts that the
// options ask for, in that order. --dialog is not looked at.
std::vector<ScriptAction> options_actions(const ConversionOptions& options);

// The actions of --dialog when it is given, else those of the options. On a
// script error returns nullopt with *error.
std::optional<std::vector<ScriptAction>> dialog_actions(const ConversionOptions& options, std::string* error);

// The script text of actions, for messages and for workers.
std::string script_text(const std::vector<ScriptAction>& actions);

}  // namespace ptx::host
