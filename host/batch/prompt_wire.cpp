#include "batch/prompt_wire.h"

#include <cstring>


namespace ptx::host {

namespace {

constexpr uint32_t kRetry = 1;
constexpr uint32_t kCancel = 2;
constexpr uint32_t kCannotAsk = 3;

void put_u32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void put_str(std::string& s, const std::string& v) {
    put_u32(s, static_cast<uint32_t>(v.size()));
    s += v;
}

struct Reader {
    const std::string& s;
    std::size_t at = 0;
    bool ok = true;
    uint32_t u32() {
        uint32_t v = 0;
        if (at + sizeof v > s.size()) {
            ok = false;
            return v;
        }
        std::memcpy(&v, s.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::string str() {
        const uint32_t n = u32();
        if (!ok || n > s.size() - at) {
            ok = false;
            return {};
        }
        std::string v = s.substr(at, n);
        at += n;
        return v;
    }
};

}  // namespace

std::string encode_prompt(const PromptRequest& q) {
    std::string s;
    put_u32(s, static_cast<uint32_t>(WireKind::Prompt));
    put_u32(s, q.index);
    put_str(s, q.display);
    put_str(s, q.ansi);
    put_str(s, q.text);
    std::string framed;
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
    if (!write_all(results, wire.data(), wire.size())) return FilePrompt::Answer::Cancel;
    uint32_t word = 0;
    const bool received = read_all(tasks, &word, sizeof word);
    return decode_answer(received, word);
}

}  // namespace ptx::host
