/*
 * Turns a file's result into the bytes a worker sends and back, and moves whole blocks of bytes
 * over a pipe. encode_result and decode_result have to handle the same fields in the same order,
 * since nothing in the frame labels them: a field added to one goes into the other at the same
 * place. The receiver reads the length, then that many bytes, and asks wire_kind what they hold
 * before decoding.
 */
#include "batch/result_wire.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "batch/wire_fields.h"

namespace ptx::host {

using wire::put_str;
using wire::put_u32;
using wire::put_u64;
using wire::Reader;

WireKind wire_kind(const std::string& wire) {
    uint32_t kind = 0;
    // Fewer than four bytes leave kind at 0, which counts as Result.
    if (wire.size() >= sizeof kind) std::memcpy(&kind, wire.data(), sizeof kind);
    return kind == static_cast<uint32_t>(WireKind::Prompt) ? WireKind::Prompt : WireKind::Result;
}

std::string encode_result(uint32_t index, const FileResult& r) {
    std::string s;
    put_u32(s, static_cast<uint32_t>(WireKind::Result));
    put_u32(s, index);
    put_u32(s, static_cast<uint32_t>(r.outcome));
    put_u32(s, r.opened ? 1 : 0);
    put_u32(s, r.status);
    put_u64(s, r.inputBytes);
    put_u64(s, r.textBytes);
    put_str(s, r.message);
    put_str(s, r.note);
    put_u32(s, r.unixLinesAsIs ? 1 : 0);
    put_u32(s, static_cast<uint32_t>(r.dialogMessages.size()));
    for (const auto& m : r.dialogMessages) {
        put_str(s, m.caption);
        put_str(s, m.text);
    }
    // The length leaves out its own four bytes: a body of 60 bytes goes out as 64.
    std::string framed;
    put_u32(framed, static_cast<uint32_t>(s.size()));
    return framed + s;
}

bool decode_result(const std::string& s, uint32_t* index, FileResult* r) {
    Reader in{s};
    if (in.get<uint32_t>() != static_cast<uint32_t>(WireKind::Result)) return false;
    *index = in.get<uint32_t>();
    r->outcome = static_cast<Outcome>(in.get<uint32_t>());
    r->opened = in.get<uint32_t>() != 0;
    r->status = static_cast<uint16_t>(in.get<uint32_t>());
    r->inputBytes = in.get<uint64_t>();
    r->textBytes = in.get<uint64_t>();
    r->message = in.str();
    r->note = in.str();
    r->unixLinesAsIs = in.get<uint32_t>() != 0;
    const auto n = in.get<uint32_t>();
    // n comes from the message, so in.ok ends the loop once the bytes run out, whatever n says.
    for (uint32_t i = 0; in.ok && i < n; ++i) {
        RecordedMessage m;
        m.caption = in.str();
        m.text = in.str();
        r->dialogMessages.push_back(std::move(m));
    }
    // On false, *r may already be partly filled.
    return in.ok;
}

bool write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool read_all(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        // 0 is the end of the pipe, a failure here even part way through.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace ptx::host
