/*
 * Answers with whatever ask_ returns for the question, file index and names.
 */
#include "batch/relayed_prompt.h"

namespace ptx::host {

FilePrompt::Answer RelayedPrompt::ask(const char* ansiText) {
    return ask_(PromptRequest{index_, display_name(), ansi_name(), ansiText});
}

}  // namespace ptx::host
