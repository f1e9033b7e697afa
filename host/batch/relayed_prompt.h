// The prompt of an import whose question someone else puts to the person:
// the parent process, for a worker, which has no terminal of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "batch/prompt_wire.h"
#include "module/file_prompt.h"

namespace ptx::host {

class RelayedPrompt final : public FilePrompt {
public:
    using AskFn = std::function<Answer(const PromptRequest&)>;
    // For the import of files[index]; ask puts the question and waits.
    RelayedPrompt(uint32_t index, AskFn ask) : index_(index), ask_(std::move(ask)) {}

protected:
    Answer ask(const char* ansiText) override;

private:
    uint32_t index_;
    AskFn ask_;
};

}  // namespace ptx::host
