#include "reflow/reflow_writer.h"

#include "code_pages.h"
#include "encoding/code_page_lookup.h"
#include "plaintx.h"

namespace ptx::host::reflow {

namespace {

constexpr std::size_t kOutChunk = 16384;

void append_utf8(std::string& s, char32_t cp) {
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

UnicodeTable ansi_1252() {
    UnicodeTable t{};
    for (std::size_t b = 0; b < t.size(); ++b) t[b] = ptx::cp::kAnsiToUnicode[b];
    return t;
}

// A code page's characters as the engine reads them: control characters
// stand for themselves (a tab, a form feed, Escape), whatever pictures DOS
// showed for them.
UnicodeTable engine_table(uint16_t codePage) {
    const UnicodeTable* known = code_page_unicode(codePage);
    UnicodeTable t = known != nullptr ? *known : ansi_1252();
    for (std::size_t b = 0; b < 0x20; ++b) t[b] = static_cast<char32_t>(b);
    t[0x7F] = 0x7F;
    return t;
}

bool is_space(uint8_t b) { return b == ' ' || b == '\t' || b == 0; }

}  // namespace

ReflowWriter::ReflowWriter(TokenWriter& inner, const TextEncoding& encoding)
    : inner_(inner),
      engine_(*this),
      ansi_(engine_table(encoding.ansiCodePage)),
      file_(engine_table(encoding.fileCodePage)),
      utf8File_(encoding.fileCodePage == kUtf8CodePage) {
    out_.reserve(kOutChunk + 256);
}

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
        // The engine reads the file's own character where it is known (a
        // box is a box), else the filter's ANSI form of it. A zero byte is
        // padding, nothing to read.
        if (i < token.original.size()) {
            const uint8_t o = token.original[i];
            currentOriginal_.push_back(static_cast<char>(o));
            if (utf8File_ && o >= 0x80) utf8_.push_back(static_cast<char>(o));
            else if (o != 0) append_utf8(utf8_, file_[o]);
        } else {
            currentKnown_ = false;
            if (b != 0) append_utf8(utf8_, ansi_[b]);
        }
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
