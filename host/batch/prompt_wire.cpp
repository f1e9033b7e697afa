/*
 * Turns a worker's question into a length-prefixed message and the parent's answer into a single
 * word. ask_parent joins the two: it sends the question, then blocks until the word arrives or the
 * read fails.
 */
#include "batch/prompt_wire.h"

#include <cstring>

#include "batch/wire_fields.h"

namespace ptx::host {

using wire::put_str;
using wire::put_u32;
using wire::Reader;

namespace {

// Zero is left out, so a word that was never filled in decodes as Cancel.
constexpr uint32_t kRetry = 1;
constexpr uint32_t kCancel = 2;
constexpr uint32_t kCannotAsk = 3;

}  // namespace

std::string encode_prompt(const PromptRequest& q) {
    std::string s;
    put_u32(s, static_cast<uint32_t>(WireKind::Prompt));
    put_u32(s, q.index);
    put_str(s, q.display);
    put_str(s, q.ansi);
    put_str(s, q.text);
    std::string framed;
    // The length counts the body alone, not itself.
    put_u32(framed, static_cast<uint32_t>(s.size()));
    return framed + s;
}

bool decode_prompt(const std::string& wire, PromptRequest* q) {
    Reader in{wire};
    if (in.u32() != static_cast<uint32_t>(WireKind::Prompt)) return false;
    q->index = in.u32();
    q->display = in.str();
    q->ansi = in.str();
    q->text = in.str();
    // Leftover bytes are refused as well as short ones; on false, q may already be partly
    // overwritten.
    return in.ok && in.at == wire.size();
}

uint32_t encode_answer(FilePrompt::Answer a) {
    switch (a) {
    case FilePrompt::Answer::Retry: return kRetry;
    case FilePrompt::Answer::Cancel: return kCancel;
    case FilePrompt::Answer::CannotAsk: return kCannotAsk;
    }
    return kCancel;
}

FilePrompt::Answer decode_answer(bool received, uint32_t word) {
    if (received && word == kRetry) return FilePrompt::Answer::Retry;
    if (received && word == kCannotAsk) return FilePrompt::Answer::CannotAsk;
    return FilePrompt::Answer::Cancel;
}

FilePrompt::Answer ask_parent(int tasks, int results, const PromptRequest& q) {
    const std::string wire = encode_prompt(q);
    // If the question could not be sent, no answer is awaited, since the read could block forever.
    if (!write_all(results, wire.data(), wire.size())) return FilePrompt::Answer::Cancel;
    uint32_t word = 0;
    const bool received = read_all(tasks, &word, sizeof word);
    return decode_answer(received, word);
}

}  // namespace ptx::host
