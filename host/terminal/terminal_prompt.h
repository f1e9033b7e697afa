// The prompt for a file whose removable disk has gone, as a Retry/Cancel box
// on the terminal. It names the file as the person gave it, not by the name
// the program may have arranged for the filter.
#pragma once

#include "module/file_prompt.h"

namespace ptx::host {

class TerminalPrompt final : public FilePrompt {
protected:
    Answer ask(const char* ansiText) override;
};

}  // namespace ptx::host
