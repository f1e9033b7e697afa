#include "reflow/reflow_writer.h"

#include "code_pages.h"
#include "plaintx.h"

namespace ptx::host::reflow {

namespace {

constexpr std::size_t kOutChunk = 16384;

// A character of code page 1252 as the engine reads it: control characters
// stand for themselves, a zero byte (padding) is nothing.
void append_utf8(std::string& s, uint8_t b) {
    if (b == 0) return;
    const char32_t cp = b < 0x80 ? b : ptx::cp::kAnsiToUnicode[b];
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_space(uint8_t b) { return b == ' ' || b == '\t' || b == 0; }

}  // namespace

ReflowWriter::ReflowWriter(TokenWriter& inner) : inner_(inner), engine_(*this) { out_.reserve(kOutChunk + 256); }

void ReflowWriter::token(const Token& token) {
    if (token.code != IT_STRING) {
        if (token.code == IT_END_OF_FILE) end_text();
        inner_.token(token);
        return;
    }
    const auto payload = token.payload;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const uint8_t b = payload[i];
        if (b == '\r') {
            end_line(false);
            continue;
        }
        current_.push_back(static_cast<char>(b));
        if (i < token.original.size()) {
            currentOriginal_.push_back(static_cast<char>(token.original[i]));
        } else {
            currentKnown_ = false;
        }
        append_utf8(utf8_, b);
        if (current_.size() >= ReflowEngine::kMaxLineBytes) end_line(true);
    }
}

void ReflowWriter::finish() {
    end_text();
    inner_.finish();
}

void ReflowWriter::end_text() {
    if (ended_) return;
    ended_ = true;
    if (!current_.empty()) {
        unterminated_ = true;  // the file's last line has no line end of its own
        end_line(false);
    }
    engine_.finish();
    flush_out();
}

void ReflowWriter::end_line(bool continued) {
    const uint64_t n = engine_.lines_pushed();
    std::string& slot = raw_[n % raw_.size()];
    slot.swap(current_);
    current_.clear();
    rawOriginal_[n % raw_.size()].swap(currentOriginal_);
    currentOriginal_.clear();
    rawKnown_[n % raw_.size()] = currentKnown_;
    currentKnown_ = true;
    engine_.push_line(utf8_, continued);
    utf8_.clear();
}

void ReflowWriter::line(uint64_t number, std::string_view, LineBreakDecision after) {
    const std::string& raw = raw_[number % raw_.size()];
    const bool known = rawKnown_[number % raw_.size()];
    const std::string& original = known ? rawOriginal_[number % raw_.size()] : raw;
    const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
    const auto* o = reinterpret_cast<const uint8_t*>(original.data());
    std::size_t b = 0, e = raw.size();
    // A joined line end leaves one space (or none) between the words: the
    // spaces around it go.
    if (joinedBefore_) {
        while (b < e && is_space(p[b])) ++b;
    }
    const bool joins = after.kind != LineBreak::Keep && after.rule != Rule::LongLine;
    if (joins) {
        while (e > b && is_space(p[e - 1])) --e;
    }
    if (!known) originalLost_ = true;
    emit({p + b, e - b}, {o + b, e - b});
    if (after.rule == Rule::LongLine) {
        // No line end here: the next piece goes on where this one stopped.
    } else if (after.kind == LineBreak::Join) {
        emit_byte(' ');
    } else if (after.kind == LineBreak::Keep && !(after.rule == Rule::EndOfFile && unterminated_)) {
        emit_byte('\r');
    }
    joinedBefore_ = joins;
    if (out_.size() >= kOutChunk) flush_out();
}

void ReflowWriter::emit(std::span<const uint8_t> bytes, std::span<const uint8_t> original) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    outOriginal_.insert(outOriginal_.end(), original.begin(), original.end());
    if (!originalLost_) outKnown_ = out_.size();
}

void ReflowWriter::emit_byte(uint8_t b) {
    const uint8_t one[1] = {b};
    emit(one, one);
}

void ReflowWriter::flush_out() {
    if (out_.empty()) return;
    inner_.token({IT_STRING, out_, std::span<const uint8_t>(outOriginal_.data(), outKnown_)});
    out_.clear();
    outOriginal_.clear();
    outKnown_ = 0;
}

}  // namespace ptx::host::reflow
