#include "reflow/reflow_writer.h"

#include <algorithm>
#include <cstring>

#include "code_pages.h"
#include "encoding/code_page_lookup.h"
#include "plaintx.h"
#include "reflow/laid_out_paragraphs.h"

namespace ptx::host::reflow {

namespace {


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

std::array<Utf8Form, 256> utf8_forms(const UnicodeTable& t) {
    std::array<Utf8Form, 256> forms{};
    for (std::size_t b = 0; b < t.size(); ++b) {
        std::string s;
        append_utf8(s, t[b]);
        forms[b].len = static_cast<uint8_t>(s.size());
        for (std::size_t j = 0; j < s.size(); ++j) forms[b].bytes[j] = s[j];
    }
    return forms;
}

bool is_space(uint8_t b) { return b == ' ' || b == '\t' || b == 0; }

// How many of the n bytes at p are spaces (is_space) before the first that
// is not: an indent is skipped eight spaces at a time.
std::size_t blank_prefix(const uint8_t* p, std::size_t n) {
    constexpr uint64_t kSpaces = 0x2020202020202020ull;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);
        if (x != kSpaces) break;
    }
    while (i < n && is_space(p[i])) ++i;
    return i;
}

}  // namespace

ReflowWriter::ReflowWriter(TokenWriter& inner, const TextEncoding& encoding)
    : inner_(inner),
      engine_(*this),
      ansiForms_(utf8_forms(engine_table(encoding.ansiCodePage))),
      fileForms_(utf8_forms(engine_table(encoding.fileCodePage))),
      ansiChars_(byte_characters(engine_table(encoding.ansiCodePage))),
      fileChars_(encoding.fileCodePage == kUtf8CodePage ? ascii_characters()
                                                        : byte_characters(engine_table(encoding.fileCodePage))),
      utf8File_(encoding.fileCodePage == kUtf8CodePage),
      out_(std::make_unique<uint8_t[]>(kOutCapacity)),
      outOriginal_(std::make_unique<uint8_t[]>(kOutCapacity)) {
    // Reflowed documents mix flowing and laid-out paragraphs.
    inner_.paragraph_layout(layout_);
}

void ReflowWriter::token(const Token& token) {
    if (token.code != IT_STRING) {
        if (token.code == IT_END_OF_FILE) end_text();
        inner_.token(token);
        return;
    }
    const uint8_t* p = token.payload.data();
    const std::size_t n = token.payload.size();
    std::size_t i = 0;
    while (i < n) {
        // The rest of the line in this string, up to the room left in a line.
        const std::size_t room = ReflowEngine::kMaxLineBytes - current_.size();
        const std::size_t span = std::min(n - i, room);
        const auto* cr = static_cast<const uint8_t*>(std::memchr(p + i, '\r', span));
        const std::size_t run = cr != nullptr ? static_cast<std::size_t>(cr - (p + i)) : span;
        add_run(token, i, run);
        i += run;
        if (cr != nullptr) {
            end_line(false);
            ++i;
        } else if (current_.size() >= ReflowEngine::kMaxLineBytes) {
            end_line(true);
        }
    }
    source_ = nullptr;  // the token's bytes are gone after it
}

void ReflowWriter::add_run(const Token& token, std::size_t at, std::size_t n) {
    if (n == 0) return;
    const uint8_t* p = token.payload.data() + at;
    current_.append(reinterpret_cast<const char*>(p), n);
    // The engine reads the file's own character where it is known (a box is
    // a box), else the filter's ANSI form of it. A zero byte is padding,
    // nothing to read.
    const std::size_t known = token.original.size() > at ? std::min(n, token.original.size() - at) : 0;
    const uint8_t* o = known > 0 ? token.original.data() + at : p;
    currentOriginal_.append(reinterpret_cast<const char*>(o), known);
    if (known < n) currentKnown_ = false;
    // While the whole line comes from one source, the engine measures it
    // from that source's bytes at its end.
    if (plain_ != Plain::No) {
        const Plain kind = known == n ? Plain::File : known == 0 ? Plain::Filter : Plain::No;
        if (kind != Plain::No && (plain_ == Plain::Empty || plain_ == kind)) {
            // A line that is one run of a token is measured from the token's
            // bytes, which are in the cache and settled, not from the copy
            // just made of them.
            source_ = plain_ == Plain::Empty ? (kind == Plain::File ? o : p) : nullptr;
            plain_ = kind;
            return;
        }
        // The line so far is converted; the rest follows it run by run.
        utf8_.clear();
        if (plain_ == Plain::File) {
            const auto* f = reinterpret_cast<const uint8_t*>(currentOriginal_.data());
            const std::size_t before = currentOriginal_.size() - known;
            append_converted(f, before, f, before);
        } else if (plain_ == Plain::Filter) {
            append_converted(nullptr, 0, reinterpret_cast<const uint8_t*>(current_.data()), current_.size() - n);
        }
        plain_ = Plain::No;
    }
    append_converted(o, known, p, n);
}

void ReflowWriter::append_converted(const uint8_t* o, std::size_t known, const uint8_t* p, std::size_t n) {
    const std::size_t old = utf8_.size();
    utf8_.resize(old + 4 * n);
    char* w = utf8_.data() + old;
    std::size_t k = 0;
    // Eight bytes at a time while they are ASCII without a zero byte: the
    // same characters in every code page, and in UTF-8.
    const uint8_t* src = known == n ? o : known == 0 ? p : nullptr;
    if (src != nullptr) {
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        for (; k + 8 <= n; k += 8) {
            uint64_t x;
            std::memcpy(&x, src + k, 8);
            if (((x - kOnes) & ~x & kHigh) != 0 || (x & kHigh) != 0) break;
            std::memcpy(w, &x, 8);
            w += 8;
        }
    }
    for (; k < n; ++k) {
        const bool fromFile = k < known;
        const uint8_t b = fromFile ? o[k] : p[k];
        if (b - 1u < 0x7Fu) {  // 1 to 127: ASCII, the same in every code page
            *w++ = static_cast<char>(b);
        } else if (b == 0) {
            // padding: nothing to read
        } else if (fromFile && utf8File_) {
            *w++ = static_cast<char>(b);
        } else {
            const Utf8Form& f = (fromFile ? fileForms_ : ansiForms_)[b];
            for (uint8_t j = 0; j < f.len; ++j) *w++ = f.bytes[j];
        }
    }
    utf8_.resize(static_cast<std::size_t>(w - utf8_.data()));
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
    end_block();
    flush_out();
}

void ReflowWriter::end_line(bool continued) {
    const std::size_t n = rawPushSlot_;
    rawPushSlot_ = n + 1 == raw_.size() ? 0 : n + 1;
    std::string& slot = raw_[n];
    slot.swap(current_);
    current_.clear();
    rawOriginal_[n].swap(currentOriginal_);
    currentOriginal_.clear();
    rawKnown_[n] = currentKnown_;
    currentKnown_ = true;
    LineShape& shape = engine_.next_shape();
    if (plain_ == Plain::File || plain_ == Plain::Filter) {
        const bool file = plain_ == Plain::File;
        const std::string& bytes = file ? rawOriginal_[n] : slot;
        const auto* b = source_ != nullptr ? source_ : reinterpret_cast<const uint8_t*>(bytes.data());
        if (!measure_line_bytes({b, bytes.size()}, file ? fileChars_ : ansiChars_, shape)) {
            utf8_.clear();
            append_converted(file ? b : nullptr, file ? bytes.size() : 0, b, bytes.size());
            shape = measure_line_per_character(utf8_);  // what the masks do not read
        }
    } else if (plain_ == Plain::No) {
        shape = measure_line(utf8_);
    }
    engine_.push_shape(continued);
    source_ = nullptr;
    utf8_.clear();
    plain_ = Plain::Empty;
}

void ReflowWriter::line(uint64_t, std::string_view, LineBreakDecision after) {
    // Lines come back in order, each once.
    const std::size_t n = rawLineSlot_;
    rawLineSlot_ = n + 1 == raw_.size() ? 0 : n + 1;
    const std::string& raw = raw_[n];
    const bool known = rawKnown_[n];
    const std::string& original = known ? rawOriginal_[n] : raw;
    const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
    const auto* o = reinterpret_cast<const uint8_t*>(original.data());
    std::size_t b = 0, e = raw.size();
    // A joined line end leaves one space (or none) between the words: the
    // spaces around it go.
    const std::size_t indent = blank_prefix(p, e);
    if (joinedBefore_) b = indent;
    const bool joins = after.kind != LineBreak::Keep && after.rule != Rule::LongLine;
    if (joins) {
        while (e > b && is_space(p[e - 1])) --e;
    }
    if (!paragraphOpen_) {
        // An empty paragraph has no columns to keep: it stays in the layout
        // before it rather than break a picture's face for one blank line.
        const bool empty = indent == raw.size();
        const bool oneLine = after.kind == LineBreak::Keep && after.rule != Rule::LongLine;
        if (empty || !oneLine) {
            end_block();
            if (!empty) set_layout(ParagraphLayout::Flowing, outSize_);
        } else {
            if (!blockOpen_) {
                blockOpen_ = true;
                blockStart_ = outSize_;
                blockLayout_ = ParagraphLayout::Flowing;
            }
            if (reflow::paragraph_layout(before_, after) == ParagraphLayout::Fixed) {
                blockLayout_ = ParagraphLayout::Fixed;
            }
        }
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
    paragraphOpen_ = after.kind != LineBreak::Keep || after.rule == Rule::LongLine ||
                     (after.rule == Rule::EndOfFile && unterminated_);
    before_ = after;
    if (outSize_ >= kOutChunk) {
        end_block();  // a block this long is decided by the part of it seen
        flush_out();
    }
}

void ReflowWriter::end_block() {
    if (!blockOpen_) return;
    blockOpen_ = false;
    set_layout(blockLayout_, blockStart_);
}

void ReflowWriter::set_layout(ParagraphLayout layout, std::size_t at) {
    if (layout == layout_) return;
    flush_to(at);
    inner_.paragraph_layout(layout);
    layout_ = layout;
}

void ReflowWriter::emit(std::span<const uint8_t> bytes, std::span<const uint8_t> original) {
    if (!bytes.empty()) {
        std::memcpy(out_.get() + outSize_, bytes.data(), bytes.size());
        std::memcpy(outOriginal_.get() + outSize_, original.data(), bytes.size());
        outSize_ += bytes.size();
    }
    if (!originalLost_) outKnown_ = outSize_;
}

void ReflowWriter::emit_byte(uint8_t b) {
    out_[outSize_] = b;
    outOriginal_[outSize_] = b;
    ++outSize_;
    if (!originalLost_) outKnown_ = outSize_;
}

void ReflowWriter::flush_out() { flush_to(outSize_); }

void ReflowWriter::flush_to(std::size_t n) {
    if (n == 0) return;
    const std::size_t known = std::min(outKnown_, n);
    inner_.token({IT_STRING, std::span<const uint8_t>(out_.get(), n), std::span<const uint8_t>(outOriginal_.get(), known)});
    std::memmove(out_.get(), out_.get() + n, outSize_ - n);
    std::memmove(outOriginal_.get(), outOriginal_.get() + n, outSize_ - n);
    outSize_ -= n;
    outKnown_ -= known;
}

}  // namespace ptx::host::reflow
