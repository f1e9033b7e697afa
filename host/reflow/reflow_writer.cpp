#include "reflow/reflow_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include "code_pages.h"
#include "encoding/code_page_lookup.h"
#include "plaintx.h"
#include "reflow/laid_out_paragraphs.h"
#include "reflow/line_masks.h"
#include "reflow/streamed_copy.h"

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

const LineShape kBlankShape{};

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

// Where the n bytes at p end before the spaces (is_space) after their
// text: 0 if they are all spaces.
std::size_t text_end(const uint8_t* p, std::size_t n) {
    while (n > 0 && is_space(p[n - 1])) --n;
    return n;
}

LineTrim trim_of(const LineBatch& batch, std::size_t i) {
    const LineRecord& r = batch.lines[i];
    const uint8_t* p = batch.text.data() + r.text;
    return {static_cast<uint32_t>(blank_prefix(p, r.textSize)), static_cast<uint32_t>(text_end(p, r.textSize))};
}

// Copies the n bytes at src to dst, inline: a line is a few dozen bytes,
// and a call to the library's copy costs as much as the copy. Moves of 16,
// 8, 4 bytes, the last overlapping the one before; nothing is read or
// written outside the n bytes.
inline void copy_short(uint8_t* dst, const uint8_t* src, std::size_t n) {
    if (n >= 16) {
        std::size_t i = 0;
        for (; i + 16 < n; i += 16) {
            __uint128_t x;
            std::memcpy(&x, src + i, 16);
            std::memcpy(dst + i, &x, 16);
        }
        __uint128_t x;
        std::memcpy(&x, src + n - 16, 16);
        std::memcpy(dst + n - 16, &x, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

// Appends n bytes in one copy. (A vector of LineBytes' allocator copies
// an insert byte by byte.)
void append_bytes(LineBytes& to, const uint8_t* p, std::size_t n) {
    if (n == 0) return;
    const std::size_t old = to.size();
    to.resize(old + n);
    std::memcpy(to.data() + old, p, n);
}

// Appends to out where the bits of `bits` are set, each plus base; writes
// four places whatever their number (out has room for them), so that the
// few line ends of most words take no branch.
inline uint32_t* add_places(uint32_t* out, uint64_t bits, uint32_t base) {
    const int count = static_cast<int>(bits_set(bits));
    for (int k = 0; k < 4; ++k) {
        out[k] = base + static_cast<uint32_t>(std::countr_zero(bits));
        bits &= bits - 1;
    }
    for (int k = 4; k < count; ++k) {
        out[k] = base + static_cast<uint32_t>(std::countr_zero(bits));
        bits &= bits - 1;
    }
    return out + count;
}

// Appends to out where the carriage returns marked are (64 to a word, of
// n bytes), then n; out has room for n + 5.
void return_places(const uint64_t* returns, std::size_t n, uint32_t* out) {
    for (std::size_t w = 0; 64 * w < n; ++w) out = add_places(out, returns[w], static_cast<uint32_t>(64 * w));
    *out = static_cast<uint32_t>(n);
}

// The first bit set in the bit map at or after bit i, or else `end` (the
// bits before end are in the map); at most end.
inline std::size_t next_bit(const uint64_t* map, std::size_t i, std::size_t end) {
    if (i >= end) return end;
    std::size_t w = i / 64;
    uint64_t bits = map[w] & (~0ull << (i % 64));
    while (bits == 0) {
        if (64 * ++w >= end) return end;
        bits = map[w];
    }
    return std::min(end, 64 * w + static_cast<std::size_t>(std::countr_zero(bits)));
}

// Room for the most a batch takes (it goes on once it holds kBytes or
// kLines, and a line is at most kMaxLineBytes, four times that converted),
// made once: buffers that grew as they were filled would leave the memory
// they grew out of behind them, more of it the longer the file.
void reserve_lines(CutLines& lines) {
    constexpr std::size_t kLine = ReflowEngine::kMaxLineBytes;
    if (lines.lines.capacity() >= BatchPipeline::kLines) return;
    lines.text.reserve(BatchPipeline::kBytes + kLine);
    lines.original.reserve(BatchPipeline::kBytes + kLine);
    lines.utf8.reserve(BatchPipeline::kBytes + 4 * kLine);
    lines.lines.reserve(BatchPipeline::kLines);
}

}  // namespace

ReflowWriter::ReflowWriter(TokenWriter& inner, const TextEncoding& encoding, unsigned measurers)
    : inner_(inner),
      engine_(*this),
      ansiForms_(utf8_forms(engine_table(encoding.ansiCodePage))),
      fileForms_(utf8_forms(engine_table(encoding.fileCodePage))),
      ansiChars_(byte_characters(engine_table(encoding.ansiCodePage))),
      fileChars_(encoding.fileCodePage == kUtf8CodePage ? ascii_characters()
                                                        : byte_characters(engine_table(encoding.fileCodePage))),
      utf8File_(encoding.fileCodePage == kUtf8CodePage),
      threaded_(measurers > 0),
      out_(std::make_unique<uint8_t[]>(kOutCapacity)),
      outOriginal_(std::make_unique<uint8_t[]>(kOutCapacity)),
      writer_(inner, kWriterChunk),
      pipeline_(std::make_unique<BatchPipeline>(
          [this](LineBatch& b, std::size_t from, std::size_t to) { measure(b, from, to); },
          [this](LineBatch& b, std::size_t from, std::size_t to) { push(b, from, to); },
          [this](LineBatch& b, std::size_t from, std::size_t to) { write(b, from, to); }, measurers)) {
    if (threaded_) {
        // (The cut's text goes straight into the batch.)
        cutLines_.original.reserve(BatchPipeline::kBytes + ReflowEngine::kMaxLineBytes);
        cutLines_.utf8.reserve(BatchPipeline::kBytes + 4 * ReflowEngine::kMaxLineBytes);
        cutLines_.lines.reserve(BatchPipeline::kLines);
    }
    carried_.reserve(ReflowEngine::kMaxLineBytes);
    // The measure's kernel is chosen before any thread measures.
    line_mask_kernel();
    // Reflowed documents mix flowing and laid-out paragraphs.
    inner_.paragraph_layout(layout_);
}

void ReflowWriter::token(const Token& token) {
    if (token.code != IT_STRING) {
        // The writer gets the token where it stands among the lines: after
        // every line end before it has reached the engine.
        if (token.code == IT_END_OF_FILE) {
            end_text();
        } else if (!ended_) {
            catch_up();
        }
        inner_.token(token);
        return;
    }
    cut_string(token);
}

void ReflowWriter::cut_string(const Token& token) {
    const uint8_t* p = token.payload.data();
    const std::size_t n = token.payload.size();
    const std::size_t known = std::min(n, token.original.size());
    // Where the stage before found the string's line ends and differences,
    // or else here.
    const StringMarks* marks = token.marks;
    if (marks == nullptr) {
        mark_string(token.payload, token.original, ownMarks_);
        marks = &ownMarks_;
    }
    differences_ = marks->differences.data();
    if (returns_.size() < n + 5) returns_.resize(n + 5);
    return_places(marks->returns.data(), n, returns_.data());
    nextReturn_ = 0;
    string_ = p;
    stringKnown_ = known;
    flushFrom_ = 0;
    // Where the text first differs from the file's bytes behind it: the
    // lines before are the same in both (add_run).
    cut_.differs = next_bit(differences_, 0, known);
    std::size_t i = 0;
    std::size_t start = 0;  // where the line being cut begins in the string (0: in one before)
    while (i < n) {
        if (cut_.size == 0) {
            // A line begins here (none is carried from a string before).
            i = cut_whole_lines(token, i);
            start = i;
            if (i == n) break;
        }
        // The rest of the line in this string, up to the room left in a line.
        const std::size_t have = cut_.size;
        const std::size_t room = ReflowEngine::kMaxLineBytes - have;
        const std::size_t span = std::min(n - i, room);
        while (returns_[nextReturn_] < i) ++nextReturn_;
        const std::size_t cr = std::min<std::size_t>(returns_[nextReturn_], i + span);
        const std::size_t run = cr - i;
        add_run(token, i, run);
        i += run;
        if (run < span) {
            ++i;
            ++textSize_;  // the line end, between the lines in the batch's text
            end_line(false, i);
            start = i;
        } else if (have + run >= ReflowEngine::kMaxLineBytes) {
            end_line(true, i);
            start = i;
        }
    }
    // The string's whole lines go into the batch; the line it ends on is
    // kept until it ends, in a string to come.
    if (carried_.empty()) flush_text(start);
    append_bytes(carried_, p + start, n - start);
    string_ = nullptr;
}

std::size_t ReflowWriter::cut_whole_lines(const Token& token, std::size_t i) {
    const uint8_t* o = token.original.data();
    const std::size_t n = token.payload.size();
    const std::size_t known = stringKnown_;
    const uint32_t* returns = returns_.data();
    const uint64_t* differences = differences_;
    std::size_t next = nextReturn_;
    while (returns[next] < i) ++next;
    std::size_t differs = cut_.differs;
    for (;;) {
        CutLines& b = cut_lines();
        // Room for the records of the lines the batch takes yet, written in
        // place.
        const std::size_t first = b.lines.size();
        const std::size_t room = BatchPipeline::kLines - batchLines_ - first;
        b.lines.resize(first + room);
        LineRecord* const records = b.lines.data() + first;
        const auto utf8 = static_cast<uint32_t>(b.utf8.size());
        const std::size_t bytes = BatchPipeline::kBytes - batchBytes_ - utf8;
        std::size_t text = textSize_;
        std::size_t count = 0;
        bool full = false;
        for (;;) {
            const std::size_t cr = returns[next];
            // The line goes on past the string, or is too long to hold.
            if (cr >= std::min(n, i + ReflowEngine::kMaxLineBytes)) break;
            const std::size_t size = cr - i;
            // Every byte has the file's byte behind it, or none has (an
            // empty line: either).
            const bool fileBytes = cr <= known;
            if (!fileBytes && i < known) break;  // the file's bytes end in the line
            if (fileBytes && differs < i) differs = next_bit(differences, i, known);
            const bool same = size == 0 || (fileBytes && differs >= cr);
            LineRecord& r = records[count];
            __builtin_prefetch(&records[count + 8], 1);
            r.text = static_cast<uint32_t>(text);
            r.textSize = static_cast<uint32_t>(size);
            r.original = static_cast<uint32_t>(same ? text : b.original.size());
            r.originalSize = static_cast<uint32_t>(fileBytes ? size : 0);
            r.utf8 = utf8;
            r.utf8Size = 0;
            r.source = static_cast<LineSource>((size != 0) * (1 + fileBytes));  // Empty, Filter, File
            r.known = fileBytes || size == 0;
            r.same = same;
            r.continued = false;
            if (!same && fileBytes) append_bytes(b.original, o + i, size);
            ++count;
            ++next;
            text += size + 1;
            i = cr + 1;
            if (count == room || text + b.original.size() >= bytes) {
                full = true;
                break;
            }
        }
        b.lines.resize(first + count);
        textSize_ = text;
        cut_.text = text;
        cut_.original = b.original.size();
        cut_.differs = differs;
        nextReturn_ = next;
        if (!full) return i;
        next_batch(i);
        differs = cut_.differs;
    }
}

void ReflowWriter::add_run(const Token& token, std::size_t at, std::size_t n) {
    if (n == 0) return;
    CutLines& b = cut_lines();
    const uint8_t* p = token.payload.data() + at;
    // The engine reads the file's own character where it is known (a box is
    // a box), else the filter's ANSI form of it. A zero byte is padding,
    // nothing to read.
    const std::size_t known = token.original.size() > at ? std::min(n, token.original.size() - at) : 0;
    const uint8_t* o = known > 0 ? token.original.data() + at : p;
    // The line so far, where there is any before this run, began in a
    // string before: its text is carried_.
    if (cut_.same && !known_same(at, n, known)) {
        // The line so far is the same in both: its file's bytes are copied now.
        cut_.same = false;
        append_bytes(b.original, carried_.data(), carried_.size());
    }
    if (!cut_.same) append_bytes(b.original, o, known);
    if (known < n) cut_.known = false;
    cut_.size += n;
    textSize_ += n;
    // While the whole line comes from one source, the engine measures it
    // from that source's bytes.
    if (cut_.source != LineSource::Converted) {
        const LineSource kind = known == n ? LineSource::File : known == 0 ? LineSource::Filter : LineSource::Converted;
        if (kind != LineSource::Converted && (cut_.source == LineSource::Empty || cut_.source == kind)) {
            cut_.source = kind;
            return;
        }
        // The line so far is converted; the rest follows it run by run.
        b.utf8.resize(cut_.utf8);
        if (cut_.source == LineSource::File) {
            const uint8_t* f = b.original.data() + cut_.original;
            const std::size_t before = b.original.size() - cut_.original - known;
            append_converted(b.utf8, f, before, f, before);
        } else if (cut_.source == LineSource::Filter) {
            append_converted(b.utf8, nullptr, 0, carried_.data(), carried_.size());
        }
        cut_.source = LineSource::Converted;
    }
    append_converted(b.utf8, o, known, p, n);
}

bool ReflowWriter::known_same(std::size_t at, std::size_t n, std::size_t known) {
    if (known < n) return false;
    if (cut_.differs < at) {
        // The difference found lies before this run: the next one after it.
        cut_.differs = next_bit(differences_, at, stringKnown_);
    }
    return cut_.differs >= at + n;
}

void ReflowWriter::append_converted(LineBytes& out, const uint8_t* o, std::size_t known,
                                    const uint8_t* p, std::size_t n) const {
    const std::size_t old = out.size();
    out.resize(old + 4 * n);
    uint8_t* const start = out.data() + old;
    uint8_t* w = start;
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
            *w++ = b;
        } else if (b == 0) {
            // padding: nothing to read
        } else if (fromFile && utf8File_) {
            *w++ = b;
        } else {
            const Utf8Form& f = (fromFile ? fileForms_ : ansiForms_)[b];
            for (uint8_t j = 0; j < f.len; ++j) *w++ = static_cast<uint8_t>(f.bytes[j]);
        }
    }
    out.resize(old + static_cast<std::size_t>(w - start));
}

void ReflowWriter::finish() {
    end_text();
    inner_.finish();
}

void ReflowWriter::end_text() {
    if (ended_) return;
    ended_ = true;
    catch_up();  // no thread reads what follows while it changes
    if (cut_.size > 0) {
        unterminated_ = true;  // the file's last line has no line end of its own
        end_line(false, 0);
    }
    catch_up();
    engine_.finish();
    pipeline_->write_decided();
    end_block();
    flush_out();
    writer_.drain();
}

void ReflowWriter::end_line(bool continued, std::size_t upto) {
    CutLines& b = cut_lines();
    LineRecord& r = b.lines.emplace_back();
    r.text = static_cast<uint32_t>(cut_.text);
    r.textSize = static_cast<uint32_t>(cut_.size);
    r.same = cut_.same;
    r.original = static_cast<uint32_t>(cut_.same ? cut_.text : cut_.original);
    r.originalSize = cut_.same ? r.textSize : static_cast<uint32_t>(b.original.size() - cut_.original);
    r.utf8 = static_cast<uint32_t>(cut_.utf8);
    r.utf8Size = static_cast<uint32_t>(b.utf8.size() - cut_.utf8);
    r.source = cut_.source;
    r.known = cut_.known;
    r.continued = continued;
    // A line that began in a string before is carried no further.
    if (!carried_.empty()) flush_text(upto);
    cut_.source = LineSource::Empty;
    cut_.known = true;
    cut_.same = true;
    cut_.size = 0;
    cut_.text = textSize_;
    cut_.original = b.original.size();
    cut_.utf8 = b.utf8.size();
    if (b.lines.size() + batchLines_ >= BatchPipeline::kLines ||
        textSize_ + b.original.size() + b.utf8.size() + batchBytes_ >= BatchPipeline::kBytes) {
        next_batch(upto);
    }
}

void ReflowWriter::next_batch(std::size_t upto) {
    flush_text(upto);
    publish();
    // The writer's calls get a thread of their own with the other stages.
    if (threaded_) writer_.start();
    pipeline_->submit();
    batchLines_ = 0;
    batchBytes_ = 0;
    const CutLines& next = cut_lines();
    textSize_ = pipeline_->filling().text.size();
    cut_.text = textSize_;
    cut_.original = next.original.size();
    cut_.utf8 = next.utf8.size();
}

namespace {

// Appends n bytes, past the caches where `streamed` (streamed_copy.h).
void append_text(LineBytes& to, const uint8_t* p, std::size_t n, bool streamed) {
    if (!streamed) {
        append_bytes(to, p, n);
        return;
    }
    if (n == 0) return;
    const std::size_t old = to.size();
    to.resize(old + n);
    streamed_copy(to.data() + old, p, n);
}

template <class Vector>
void append_streamed(Vector& to, const Vector& from, std::size_t n) {
    if (n == 0) return;
    const std::size_t old = to.size();
    to.resize(old + n);
    streamed_copy(to.data() + old, from.data(), n * sizeof from[0]);
}

template <class Vector>
void drop_front(Vector& v, std::size_t n) {
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

void ReflowWriter::flush_text(std::size_t upto) {
    LineBatch& b = pipeline_->filling();
    if (threaded_) reserve_lines(b);
    append_text(b.text, carried_.data(), carried_.size(), threaded_);
    carried_.clear();
    if (string_ != nullptr) {
        append_text(b.text, string_ + flushFrom_, upto - flushFrom_, threaded_);
        flushFrom_ = upto;
    }
}

void ReflowWriter::publish() {
    if (!threaded_) return;  // the lines were cut into the batch
    CutLines& s = cutLines_;
    LineBatch& b = pipeline_->filling();
    reserve_lines(b);
    if (!s.lines.empty()) {
        // The lines go on after those the batch holds already. (Their text
        // is where it lies in the batch.)
        const auto original = static_cast<uint32_t>(b.original.size());
        const auto utf8 = static_cast<uint32_t>(b.utf8.size());
        if (original != 0 || utf8 != 0) {
            for (LineRecord& r : s.lines) {
                if (!r.same) r.original += original;
                r.utf8 += utf8;
            }
        }
        append_streamed(b.original, s.original, cut_.original);
        append_streamed(b.utf8, s.utf8, cut_.utf8);
        append_streamed(b.lines, s.lines, s.lines.size());
    }
    streamed_copy_done();  // of the text as well
    // The line being cut stays, at the start of the cut's buffers.
    drop_front(s.original, cut_.original);
    drop_front(s.utf8, cut_.utf8);
    s.lines.clear();
    cut_.original = 0;
    cut_.utf8 = 0;
    batchLines_ = b.lines.size();
    batchBytes_ = b.original.size() + b.utf8.size();
}

void ReflowWriter::catch_up() {
    publish();
    pipeline_->catch_up();
    writer_.drain();
}

void ReflowWriter::measure(LineBatch& batch, std::size_t from, std::size_t to) const {
    LineBytes converted;
    if (!threaded_) {
        for (std::size_t i = from; i < to; ++i) {
            measure_one(batch, i, batch.shapes[i], converted);
            batch.facts[i] = line_facts(batch.shapes[i], batch.lines[i].continued);
            if (i > from) {
                batch.pairs[i - 1] = line_pair_signs(batch.shapes[i - 1], batch.shapes[i]);
                // (The engine, on this thread, decides them as they come.)
                batch.presumed[i - 1] = PresumedBreak{};
            }
            batch.trims[i] = trim_of(batch, i);
        }
        return;
    }
    // The shapes are measured here, a few lines at a time, and streamed into
    // the batch: its shapes were read last on the engine's thread, and
    // measuring in place would store into lines that thread's cache holds.
    // So are what the engine reads of each line, the signs of each line with
    // the next (of the block's lines and the last line of the block before),
    // the decisions at their line ends under the file's layout as the
    // engine has it now, and what the writer trims. Of the shapes the
    // engine reads only the first and the last (push_lines).
    constexpr std::size_t kBlock = 16;
    // The last line before the block, then the block.
    std::array<LineShape, kBlock + 1> block;
    std::array<LineFacts, kBlock + 1> facts;
    std::array<LinePairSigns, kBlock> pairs;
    std::array<PresumedBreak, kBlock> presumed;
    std::array<LineTrim, kBlock> trims;
    const LayoutWord layout = engine_.layout_now();
    // A part after the batch's first measured takes the signs of the line
    // before it with its first line, measuring that line again (another
    // measurer has it): only the last line measured goes to the engine
    // without them.
    const bool after = from > batch.pushed;
    if (after) {
        measure_one(batch, from - 1, block[0], converted);
        facts[0] = line_facts(block[0], batch.lines[from - 1].continued);
    }
    // What each line adds to the file's layout, where the two lines before
    // it are measured here.
    LineFacts twoBack{};
    std::size_t known = after ? 1 : 0;  // lines measured before the next, up to two
    for (std::size_t start = from; start < to; start += kBlock) {
        const std::size_t count = std::min(kBlock, to - start);
        for (std::size_t k = 0; k < count; ++k) {
            measure_one(batch, start + k, block[k + 1], converted);
            facts[k + 1] = line_facts(block[k + 1], batch.lines[start + k].continued);
            if (known == 2) facts[k + 1].step = FileLayout::step(twoBack, facts[k], facts[k + 1]);
            twoBack = facts[k];
            known = std::min<std::size_t>(known + 1, 2);
            trims[k] = trim_of(batch, start + k);
        }
        const std::size_t first = start > from || after ? 0 : 1;  // the line before the first has no signs with it
        for (std::size_t k = first; k < count; ++k) {
            pairs[k] = line_pair_signs(block[k], block[k + 1]);
            presumed[k] = presume_line_break(facts[k], facts[k + 1], pairs[k], layout);
        }
        if (start == from) streamed_copy(&batch.shapes[from], &block[1], sizeof(LineShape));
        if (start + count == to) streamed_copy(&batch.shapes[to - 1], &block[count], sizeof(LineShape));
        streamed_copy(&batch.facts[start], &facts[1], count * sizeof(LineFacts));
        streamed_copy(&batch.pairs[start - 1 + first], &pairs[first], (count - first) * sizeof(LinePairSigns));
        streamed_copy(&batch.presumed[start - 1 + first], &presumed[first], (count - first) * sizeof(PresumedBreak));
        streamed_copy(&batch.trims[start], trims.data(), count * sizeof(LineTrim));
        block[0] = block[count];
        facts[0] = facts[count];
    }
    streamed_copy_done();
}

void ReflowWriter::measure_one(const LineBatch& batch, std::size_t i, LineShape& shape, LineBytes& converted) const {
    const LineRecord& r = batch.lines[i];
    // A copy of fixed size, in a few wide moves: a blank made in place
    // is a string instruction, whose start costs more than most lines.
    std::memcpy(&shape, &kBlankShape, sizeof shape);
    if (r.source == LineSource::File || r.source == LineSource::Filter) {
        const bool file = r.source == LineSource::File;
        const uint8_t* bytes = !file ? batch.text.data() + r.text
                               : (r.same ? batch.text.data() : batch.original.data()) + r.original;
        const std::size_t size = file ? r.originalSize : r.textSize;
        if (!measure_line_bytes({bytes, size}, file ? fileChars_ : ansiChars_, shape)) {
            converted.clear();
            append_converted(converted, file ? bytes : nullptr, file ? size : 0, bytes, size);
            // what the masks do not read
            shape = measure_line_per_character(
                {reinterpret_cast<const char*>(converted.data()), converted.size()});
        }
    } else if (r.source == LineSource::Converted) {
        shape = measure_line({reinterpret_cast<const char*>(batch.utf8.data()) + r.utf8, r.utf8Size});
    }
}

void ReflowWriter::push(LineBatch& batch, std::size_t from, std::size_t to) {
    if (from == to) return;
    // (The last line measured has no signs with the next yet.)
    engine_.push_lines({batch.facts.data() + from, to - from}, {batch.pairs.data() + from, to - from - 1},
                       {batch.presumed.data() + from, to - from - 1}, batch.shapes[from], batch.shapes[to - 1]);
}

void ReflowWriter::line(uint64_t, std::string_view, LineBreakDecision after) {
    // Lines come back in order, each once.
    pipeline_->decided(after);
}

void ReflowWriter::decided(uint64_t, std::span<const LineBreakDecision> after) { pipeline_->decided(after); }

void ReflowWriter::write(LineBatch& batch, std::size_t from, std::size_t to) {
    // The lines were cut and measured on other threads: their bytes are
    // asked for a few lines ahead.
    constexpr std::size_t kAhead = 8;
    const LineRecord* const lines = batch.lines.data();
    const LineBreakDecision* const decisions = batch.decisions.data();
    const LineTrim* const trims = batch.trims.data();
    const uint8_t* const text = batch.text.data();
    const uint8_t* const original = batch.original.data();
    // What each line changes is kept here, where the bytes stored into
    // out_ cannot touch it, and stored back only for what reads it
    // (end_block, set_layout, flush_out: a paragraph's first line, a full
    // piece) and at the end.
    uint8_t* const out = out_.get();
    uint8_t* const outOriginal = outOriginal_.get();
    std::size_t size = outSize_;
    bool same = outSame_, lost = originalLost_, joinedBefore = joinedBefore_, open = paragraphOpen_;
    LineBreakDecision before = before_;
    const bool unterminated = unterminated_;
    auto store = [&] {
        outSize_ = size;
        outSame_ = same;
        originalLost_ = lost;
    };
    auto load = [&] {
        size = outSize_;
        same = outSame_;
    };
    for (std::size_t i = from; i < to; ++i) {
        if (threaded_ && i + kAhead < to) {
            const LineRecord& r = lines[i + kAhead];
            __builtin_prefetch(text + r.text);
            __builtin_prefetch(text + r.text + r.textSize);
        }
        const LineRecord& r = lines[i];
        const LineBreakDecision after = decisions[i];
        const LineTrim trim = trims[i];
        const uint8_t* p = text + r.text;
        const uint8_t* o = r.known && !r.same ? original + r.original : p;
        const bool longLine = after.rule == Rule::LongLine;
        const bool kept = after.kind == LineBreak::Keep && !longLine;
        const bool joins = after.kind != LineBreak::Keep && !longLine;
        const bool endOfFile = after.rule == Rule::EndOfFile && unterminated;
        // A joined line end leaves one space (or none) between the words:
        // the spaces around it go.
        const std::size_t b = joinedBefore ? trim.indent : 0;
        const std::size_t e = joins ? std::max<std::size_t>(trim.end, b) : r.textSize;
        if (!open) {
            // An empty paragraph has no columns to keep: it stays in the
            // layout before it rather than break a picture's face for one
            // blank line.
            const bool empty = trim.indent == r.textSize;
            if (empty || !kept) {
                if (blockOpen_ || (!empty && layout_ != ParagraphLayout::Flowing)) {
                    store();
                    end_block();
                    if (!empty) set_layout(ParagraphLayout::Flowing, outSize_);
                    load();
                }
            } else {
                if (!blockOpen_) {
                    blockOpen_ = true;
                    blockStart_ = size;
                    blockLayout_ = ParagraphLayout::Flowing;
                }
                if (reflow::paragraph_layout(before, after) == ParagraphLayout::Fixed) {
                    blockLayout_ = ParagraphLayout::Fixed;
                }
            }
        }
        if (!r.known && !lost) {
            // The bytes out so far have their originals; none after them.
            lost = true;
            outKnown_ = size;
        }
        if (const std::size_t n = e - b; n != 0) {
            copy_short(out + size, p + b, n);
            if (same && o != p) {
                // The file's bytes differ from the text from here on: those
                // before are the text's own.
                std::memcpy(outOriginal, out, size);
                same = false;
            }
            if (!same) copy_short(outOriginal + size, o + b, n);
            size += n;
        }
        // A long line's piece has no line end: the next piece goes on where
        // this one stopped.
        if (!longLine && (after.kind == LineBreak::Join || (after.kind == LineBreak::Keep && !endOfFile))) {
            const uint8_t end = after.kind == LineBreak::Join ? ' ' : '\r';
            out[size] = end;
            if (!same) outOriginal[size] = end;
            ++size;
        }
        joinedBefore = joins;
        open = !kept || endOfFile;
        before = after;
        if (size >= kOutChunk) {
            store();
            end_block();  // a block this long is decided by the part of it seen
            flush_out();
            load();
        }
    }
    store();
    joinedBefore_ = joinedBefore;
    paragraphOpen_ = open;
    before_ = before;
}

void ReflowWriter::end_block() {
    if (!blockOpen_) return;
    blockOpen_ = false;
    set_layout(blockLayout_, blockStart_);
}

void ReflowWriter::set_layout(ParagraphLayout layout, std::size_t at) {
    if (layout == layout_) return;
    flush_to(at);
    if (writer_.started()) {
        writer_.paragraph_layout(layout);
    } else {
        inner_.paragraph_layout(layout);
    }
    layout_ = layout;
}

void ReflowWriter::flush_out() { flush_to(outSize_); }

void ReflowWriter::flush_to(std::size_t n) {
    if (n == 0) return;
    // While every line out has its original, so has every byte of out_.
    const std::size_t known = originalLost_ ? std::min(outKnown_, n) : n;
    const uint8_t* original = outSame_ ? out_.get() : outOriginal_.get();
    if (writer_.started()) {
        const WriterThread::Room room = writer_.room(n);
        std::memcpy(room.text, out_.get(), n);
        if (!outSame_) std::memcpy(room.original, original, known);
        writer_.string(n, known, outSame_);
    } else {
        inner_.token({IT_STRING, std::span<const uint8_t>(out_.get(), n), std::span<const uint8_t>(original, known)});
    }
    std::memmove(out_.get(), out_.get() + n, outSize_ - n);
    if (!outSame_) std::memmove(outOriginal_.get(), outOriginal_.get() + n, outSize_ - n);
    outSize_ -= n;
    if (outSize_ == 0) outSame_ = true;
    if (originalLost_) outKnown_ -= known;
}

}  // namespace ptx::host::reflow
