// A worker asking the parent for a file whose removable disk has gone: the
// worker has no terminal of its own (several could not share one), so it
// sends the question up its results pipe and waits on its tasks pipe for the
// answer. The parent asks the person, one question at a time.
#pragma once

#include <cstdint>
#include <string>

#include "batch/result_wire.h"
#include "module/file_prompt.h"

namespace ptx::host {

struct PromptRequest {
    uint32_t index = 0;    // the file being imported
    std::string display;   // the file as the person named it
    std::string ansi;      // and as the filter's text names it
    std::string text;      // the filter's text (ANSI)
};

std::string encode_prompt(const PromptRequest& q);  // with its length in front
bool decode_prompt(const std::string& wire, PromptRequest* q);  // the bytes after the length

// The answer down the tasks pipe: one word, read only while the worker waits
// for it (the parent hands a busy worker no file).
uint32_t encode_answer(FilePrompt::Answer a);
// Retry, Cancel, or the parent could not ask (then the import fails as it
// would with no terminal). Anything else is Cancel: a garbled word, or a
// parent gone (the pipe at its end), must not leave the worker waiting or
// reading on.
FilePrompt::Answer decode_answer(bool received, uint32_t word);

// The worker's side: sends q on results and waits for the word on tasks.
FilePrompt::Answer ask_parent(int tasks, int results, const PromptRequest& q);

}  // namespace ptx::host
