/*
 * Feeds the file's bytes to a line splitter and to a set of line-end rules, and pairs their
 * outputs again in order, one decision to one ended line. The alignment then reads the same line
 * off the document's text and confirms or overrules the decision. Each result becomes a row with
 * its screen view, UTF-8 text and paragraph shade, and goes to the sink. The rules come from the
 * filter model or the reflow engine behind one interface. Bytes must arrive in file order, with
 * finish() after the last, or lines still waiting for a decision never come out.
 */
#include "preview/preview_builder.h"

#include <deque>

#include "import/ansi_text.h"
#include "reflow/reflow_engine.h"
#include "writers/dos_glyphs.h"

namespace ptx::host {

namespace {

class FilterLineEndRules final : public LineEndRules {
public:
    explicit FilterLineEndRules(const FilterChoice& choice) : model_(choice) {}
    void feed(std::span<const uint8_t> bytes, std::vector<LineDecision>* out) override {
        model_.feed(bytes, &breaks_);
        move_out(out);
    }
    void finish(std::vector<LineDecision>* out) override {
        model_.finish(&breaks_);
        move_out(out);
    }

private:
    void move_out(std::vector<LineDecision>* out) {
        for (const auto& b : breaks_) out->push_back(filter_decision(b));
        breaks_.clear();
    }
    FilterBreakModel model_;
    // Holds the model's output during one call and is emptied after it, so no decision is handed
    // out twice.
    std::vector<FilterBreak> breaks_;
};

BreakKind kind_of(reflow::LineBreak b) {
    switch (b) {
    case reflow::LineBreak::Join: return BreakKind::Join;
    case reflow::LineBreak::JoinNoSpace: return BreakKind::JoinNoSpace;
    case reflow::LineBreak::Keep: return BreakKind::Keep;
    }
    return BreakKind::Keep;
}

// The file's lines, cut as the filter cuts them, go to the reflow as its
// writer hands them over: the characters of the file's code page, control
// characters standing for themselves, zero bytes dropped, and a line too
// long to hold pushed in pieces (only the last piece's end is a line end).
class ReflowLineEndRules final : public LineEndRules, private reflow::LineSink {
public:
    ReflowLineEndRules(std::span<const char32_t, 256> characters, bool utf8File) : utf8File_(utf8File) {
        for (std::size_t b = 0; b < 256; ++b) table_[b] = b < 0x20 || b == 0x7F ? char32_t(b) : characters[b];
    }
    void feed(std::span<const uint8_t> bytes, std::vector<LineDecision>* out) override {
        // The engine answers through line(), which is given no vector, so each call notes where
        // its decisions go.
        out_ = out;
        for (const uint8_t b : bytes) {
            // The flag outlives the call: a CR LF split between two pieces is still one line end,
            // and its LF opens no new line.
            const bool lfOfCrLf = afterCr_ && b == 10;
            afterCr_ = false;
            if (lfOfCrLf) continue;
            if (b == 13) {
                push(false);
                afterCr_ = true;
                continue;
            }
            // Counts dropped LFs and zero bytes too, so a last line made only of those is still
            // pushed by finish().
            ++lineBytes_;
            if (b == 10) continue;  // the filter drops an LF
            // From 0x80 up a UTF-8 file's bytes are already parts of encoded characters; the table
            // would encode them a second time.
            if (utf8File_ && b >= 0x80) text_.push_back(static_cast<char>(b));
            else if (b != 0) append_utf8(text_, table_[b]);
            // A line of exactly kMaxLineBytes goes out here as a piece; the CR behind it then
            // pushes an empty last piece, which carries the decision.
            if (lineBytes_ >= reflow::ReflowEngine::kMaxLineBytes) push(true);
        }
    }
    void finish(std::vector<LineDecision>* out) override {
        out_ = out;
        if (lineBytes_ > 0) push(false);
        engine_.finish();
    }

private:
    void push(bool continued) {
        // Noted before push_line(), so that line() finds the entry even if the engine decides
        // during the call.
        pieces_.push_back(continued);
        engine_.push_line(text_, continued);
        text_.clear();
        lineBytes_ = 0;
    }
    void line(uint64_t, std::string_view, reflow::LineBreakDecision after) override {
        const bool continued = pieces_.front();
        pieces_.pop_front();
        if (continued) return;
        out_->push_back(LineDecision{kind_of(after.kind), std::string(reflow::rule_name(after.rule)),
                                     std::string(reflow::rule_reason(after.rule)), true});
    }

    std::array<char32_t, 256> table_{};
    bool utf8File_;
    reflow::ReflowEngine engine_{*this};
    std::vector<LineDecision>* out_ = nullptr;
    std::deque<bool> pieces_;  // pushed and not yet decided: whether each was a piece of a longer line
    std::string text_;
    std::size_t lineBytes_ = 0;
    bool afterCr_ = false;
};

}  // namespace

std::unique_ptr<LineEndRules> reflow_line_end_rules(std::span<const char32_t, 256> fileCharacters, bool utf8File) {
    return std::make_unique<ReflowLineEndRules>(fileCharacters, utf8File);
}

std::unique_ptr<LineEndRules> filter_line_end_rules(const FilterChoice& choice) {
    return std::make_unique<FilterLineEndRules>(choice);
}

std::string document_text_utf8(std::string_view ansi, std::string_view raw, const DocumentCharacters& characters) {
    using From = DocumentCharacters::From;
    std::string s;
    s.reserve(ansi.size() + ansi.size() / 2);
    if (characters.from == From::Utf8File) {
        for (const char32_t c : decode_utf8_lossy(ansi)) {
            // The range test comes before the narrowing: U+0101 would otherwise become 1 and be
            // tested as that control byte.
            if (c < 0x80 && is_dos_glyph_byte(static_cast<uint8_t>(c)) && c != 9 && c != 12) {
                append_utf8(s, dos_glyph(static_cast<uint8_t>(c)));
            } else {
                append_utf8(s, c);
            }
        }
        return s;
    }
    // Text bytes of the document and of the file are matched one for one, so the file's own byte
    // and table give the character. Once raw, which may be cut short, runs out, the document's
    // byte and the ANSI table serve.
    std::size_t at = 0;  // the next byte of raw to look at for a text byte
    for (const char ch : ansi) {
        auto b = static_cast<uint8_t>(ch);
        const UnicodeTable* table = characters.ansi;
        if (characters.from == From::FileBytes && is_text_byte(b)) {
            while (at < raw.size() && !is_text_byte(static_cast<uint8_t>(raw[at]))) ++at;
            if (at < raw.size()) {
                b = static_cast<uint8_t>(raw[at++]);
                table = characters.file;
            }
        }
        if (is_dos_glyph_byte(b) && b != 9 && b != 12) append_utf8(s, dos_glyph(b));
        else append_utf8(s, (*table)[b]);
    }
    return s;
}

// The document must outlive the builder: the alignment keeps a reference and reads on from it line
// by line.
PreviewBuilder::PreviewBuilder(std::unique_ptr<LineEndRules> rules, const PreviewSetup& setup, TextStream& document,
                               std::function<void(PreviewRow&&)> sink)
    : rules_(std::move(rules)),
      setup_(setup),
      alignment_(document, kShownBytes, setup.rulesDecide),
      sink_(std::move(sink)) {}

void PreviewBuilder::feed(std::span<const uint8_t> fileBytes) {
    splitter_.feed(fileBytes, &newLines_);
    rules_->feed(fileBytes, &newDecisions_);
    drain(false);
}

void PreviewBuilder::finish() {
    splitter_.finish(&newLines_);
    rules_->finish(&newDecisions_);
    drain(true);
}

// A line whose decision is still open holds back all lines behind it, which keeps the pairs in
// step. At the end it goes out without one, and the alignment counts it as unexplained.
void PreviewBuilder::drain(bool atEnd) {
    for (auto& l : newLines_) lines_.push_back(std::move(l));
    newLines_.clear();
    for (auto& d : newDecisions_) decisions_.push_back(std::move(d));
    newDecisions_.clear();
    while (!lines_.empty()) {
        RawLine& raw = lines_.front();
        std::optional<LineDecision> decision;
        if (raw.ended) {
            if (!decisions_.empty()) {
                decision = std::move(decisions_.front());
                decisions_.pop_front();
            } else if (!atEnd) {
                return;  // decided once the bytes after it come
            }
        }
        emit(raw, decision);
        lines_.pop_front();
    }
}

void PreviewBuilder::emit(const RawLine& raw, const std::optional<LineDecision>& decision) {
    // Takes this line's share out of the document, so it must run once for each line, in order.
    AlignedLine aligned = alignment_.line(raw, raw.ended ? decision : std::nullopt);
    PreviewRow row;
    row.line = ++counts_.lines;
    row.screen = dos_screen_line(raw.shown, *setup_.screen, kShownScreenRows);
    // Bytes beyond the shown part are missing from the screen even when the shown part fits its
    // rows.
    if (raw.length > raw.shown.size()) row.screen.cut = true;
    std::string_view text = aligned.text;
    if (setup_.rulesDecide && joinedBefore_) {
        // The document every line end kept gives each line as it is; the
        // reflow's own document drops the indent of a joined line.
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    }
    // Set only after the test above, which needs the fate of the line before.
    joinedBefore_ = aligned.decision && aligned.decision->kind != BreakKind::Keep;
    row.document = document_text_utf8(text, raw.shown, setup_.document);
    row.documentCut = aligned.textCut;
    // Read before the flip below, so the row that ends a paragraph still has that paragraph's
    // shade.
    row.shaded = shaded_ && !aligned.text.empty();
    if (aligned.decision) {
        const auto& d = *aligned.decision;
        if (!d.explained) ++counts_.unexplained;
        else ++counts_.kinds[static_cast<int>(d.kind)];
        if (!aligned.text.empty()) paragraphHasText_ = true;
        // Empty lines flip nothing: for A joined to B, B kept, an empty line and then C, A and B
        // share one shade and C gets the other.
        if (d.kind == BreakKind::Keep && paragraphHasText_) {
            shaded_ = !shaded_;
            paragraphHasText_ = false;
        }
    }
    row.decision = std::move(aligned.decision);
    sink_(std::move(row));
}

}  // namespace ptx::host
