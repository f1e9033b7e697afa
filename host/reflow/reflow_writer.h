// The reflow between the filter and a writer: the import's text, every line
// end kept, is cut into lines, each line end decided by the reflow engine,
// and the text passed on to the writer with a paragraph end only where a
// line end is kept. Each paragraph's layout (laid_out_paragraphs.h) goes to
// the writer before it, where it changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reflow/batch_pipeline.h"
#include "reflow/line_batch.h"
#include "reflow/reflow_engine.h"
#include "writers/string_marks.h"
#include "writers/token_writer.h"
#include "writers/writer_thread.h"

namespace ptx::host::reflow {

struct Utf8Form {
    std::array<char, 4> bytes{};
    uint8_t len = 0;
};

class ReflowWriter final : public TokenWriter, private LineSink {
public:
    // encoding: what the filter's text and the file's own bytes stand for.
    // measurers: the threads that measure lines of a large file
    // (batch_pipeline.h); none keeps the whole reflow on the caller's thread.
    explicit ReflowWriter(TokenWriter& inner, const TextEncoding& encoding = {},
                          unsigned measurers = BatchPipeline::default_measurers());
    void token(const Token& token) override;
    void finish() override;

private:
    void line(uint64_t number, std::string_view text, LineBreakDecision after) override;
    void decided(uint64_t first, std::span<const LineBreakDecision> after) override;
    void cut_string(const Token& token);
    // Cuts the lines that begin at byte i of the string and end in it, each
    // of one source (most lines), the bookkeeping in registers; returns
    // where the first line it leaves begins.
    std::size_t cut_whole_lines(const Token& token, std::size_t i);
    void add_run(const Token& token, std::size_t at, std::size_t n);
    // Whether the n bytes of the string's text at `at` all have the file's
    // bytes behind them (known of them do), the same bytes.
    bool known_same(std::size_t at, std::size_t n, std::size_t known);
    // Appends to out the engine's characters of n bytes: the first known
    // the file's own (at o), the rest the filter's (at p).
    void append_converted(LineBytes& out, const uint8_t* o, std::size_t known, const uint8_t* p,
                          std::size_t n) const;
    // The line ends at byte `upto` of the string being cut (after its line
    // end).
    void end_line(bool continued, std::size_t upto);
    // The text of the string being cut up to byte `upto` goes into the batch
    // being filled, after the line carried from the strings before.
    void flush_text(std::size_t upto);
    // The batch being filled goes on, its lines' text up to byte upto of
    // the string being cut.
    void next_batch(std::size_t upto);
    // The records and the file's bytes of the lines cut so far go into the
    // batch being filled (where they were cut elsewhere); the line being cut
    // stays.
    void publish();
    // Where the lines are cut: cutLines_, or on one thread the batch.
    CutLines& cut_lines() { return threaded_ ? cutLines_ : pipeline_->filling(); }
    // Every line cut so far is measured, decided and written (BatchPipeline::catch_up).
    void catch_up();
    void end_text();
    // The stages of the batches: the shapes of their lines, the lines
    // handed to the engine, and the lines written with their decisions.
    void measure(LineBatch& batch, std::size_t from, std::size_t to) const;
    // Line i's shape; converted: room for a line converted to UTF-8.
    void measure_one(const LineBatch& batch, std::size_t i, LineShape& shape, LineBytes& converted) const;
    void push(LineBatch& batch, std::size_t from, std::size_t to);
    void write(LineBatch& batch, std::size_t from, std::size_t to);
    void flush_out();
    void flush_to(std::size_t n);  // the first n bytes of out_
    void end_block();
    void set_layout(ParagraphLayout layout, std::size_t at);

    TokenWriter& inner_;
    ReflowEngine engine_;
    // The line being cut. (Cut on one thread while another writes the lines
    // decided: on cache lines of its own.)
    struct alignas(128) Cut {
        // Where the line begins: in the text of the batch being filled, and
        // in the other buffers of cut_lines().
        std::size_t text = 0, original = 0, utf8 = 0;
        std::size_t size = 0;  // its text so far
        bool known = true;
        // The file's bytes of the line so far are its text's (ASCII, most
        // lines): they are not copied a second time.
        bool same = true;
        // What the engine reads of the line so far (line_batch.h).
        LineSource source = LineSource::Empty;
        // Where the string being cut first differs from the file's bytes
        // behind it, at or after the run last looked at.
        std::size_t differs = 0;
    };
    Cut cut_;
    // The batch's text is the strings' text as it came, line ends and all
    // (a line's record tells where it lies), and goes in whole stretches of
    // a string at a time: the text of the batch so far (textSize_) is what
    // it holds, then the line being cut where it began in a string before
    // (carried_, kept here until it ends), then the string being cut from
    // byte flushFrom_ on.
    std::size_t textSize_ = 0;
    LineBytes carried_;
    const uint8_t* string_ = nullptr;
    std::size_t stringKnown_ = 0;  // its bytes with the file's bytes behind them
    std::size_t flushFrom_ = 0;
    // Where the string being cut has its carriage returns (then its size),
    // the first not yet passed (nextReturn_), and which of its bytes differ
    // from the file's bytes behind them (a bit a byte; string_marks.h): as
    // the stage before found them, or else the cut (ownMarks_).
    std::vector<uint32_t> returns_;
    std::size_t nextReturn_ = 0;
    const uint64_t* differences_ = nullptr;
    StringMarks ownMarks_;
    // Where threads take the stages, the lines are cut into buffers of the
    // cut's own, which stay in this thread's cache, and copied into the
    // batch once it is full: a batch that comes back has its lines in the
    // caches of the threads that read it last, and storing into them line
    // by line would wait on each. On one thread they are cut into the batch.
    CutLines cutLines_;
    // What the batch being filled holds already (lines published before
    // BatchPipeline::catch_up).
    std::size_t batchLines_ = 0, batchBytes_ = 0;
    // Each byte's character as the engine reads it, in UTF-8: of the
    // filter's text, and of the file's own bytes.
    std::array<Utf8Form, 256> ansiForms_;
    std::array<Utf8Form, 256> fileForms_;
    // The same characters, as the line measure reads bytes.
    ByteCharacters ansiChars_;
    ByteCharacters fileChars_;
    bool utf8File_ = false;           // the file's own bytes are UTF-8 already
    // The stages run on threads of their own (BatchPipeline's measurers):
    // what one stage writes for the next is streamed past this cache.
    bool threaded_ = false;
    // Text for the writer, passed on in pieces of kOutChunk bytes or more:
    // it holds less than that before a line (and its line end) is added.
    static constexpr std::size_t kOutChunk = 16384;
    static constexpr std::size_t kOutCapacity = kOutChunk + ReflowEngine::kMaxLineBytes + 1;
    // (What the lines are written with is the writing thread's: on cache
    // lines apart from what the cut reads.)
    alignas(128) std::unique_ptr<uint8_t[]> out_;
    std::unique_ptr<uint8_t[]> outOriginal_;
    // Where threads take the stages, the writer's own calls (escaping the
    // text, writing it out) run on one more: each piece of out_ is copied
    // into the chunk that thread reads next, a few pieces a chunk. (The
    // lines are put together in out_, which stays in this cache: written
    // where the writer's thread read last, each cache line would first be
    // taken back from that thread's cache.)
    static constexpr std::size_t kWriterChunk = 4 * kOutChunk;
    WriterThread writer_;
    // Every byte of out_ is its own original (ASCII, or the filter's text
    // alone): outOriginal_ is not written.
    bool outSame_ = true;
    std::size_t outSize_ = 0;
    // The bytes of out_ whose original is known, once a line without its
    // original has gone out (before, all of them).
    std::size_t outKnown_ = 0;
    bool originalLost_ = false;  // a line without its original has gone out
    bool joinedBefore_ = false;  // the line end before the next line out was joined
    bool paragraphOpen_ = false;  // the next line out goes on the paragraph before it
    LineBreakDecision before_{};  // the line end before the next line out
    ParagraphLayout layout_ = ParagraphLayout::Flowing;  // of the paragraph being written
    // Lines kept one by one side by side, with no blank line or joined
    // paragraph between them, are one block on the page (a legend, a list of
    // codes, a table whose rows different rules recognised): laid out
    // together, when any of them is. The block waits in out_ from
    // blockStart_ until it ends.
    bool blockOpen_ = false;
    std::size_t blockStart_ = 0;
    ParagraphLayout blockLayout_ = ParagraphLayout::Flowing;
    bool ended_ = false;
    bool unterminated_ = false;
    // Last, so that its threads stop before anything they use is gone.
    alignas(128) std::unique_ptr<BatchPipeline> pipeline_;
};

}  // namespace ptx::host::reflow
