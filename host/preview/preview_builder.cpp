#include "preview/preview_builder.h"

#include "import/ansi_text.h"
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
    std::vector<FilterBreak> breaks_;
};

}  // namespace

std::unique_ptr<LineEndRules> filter_line_end_rules(const FilterChoice& choice) {
    return std::make_unique<FilterLineEndRules>(choice);
}

std::string document_text_utf8(std::string_view ansi) {
    const auto& table = ansi_utf8_table();
    std::string s;
    s.reserve(ansi.size());
    for (const char ch : ansi) {
        const auto b = static_cast<uint8_t>(ch);
        if (is_dos_glyph_byte(b) && b != 9 && b != 12) {
            append_utf8(s, dos_glyph(b));
        } else {
            s.append(table[b].bytes, table[b].len);
        }
    }
    return s;
}

PreviewBuilder::PreviewBuilder(std::unique_ptr<LineEndRules> rules, std::span<const uint16_t, 256> oemToUnicode,
                               TextStream& document, std::function<void(PreviewRow&&)> sink)
    : rules_(std::move(rules)), oem_(oemToUnicode), alignment_(document, kShownBytes), sink_(std::move(sink)) {}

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
    AlignedLine aligned = alignment_.line(raw, raw.ended ? decision : std::nullopt);
    PreviewRow row;
    row.line = ++counts_.lines;
    row.screen = dos_screen_line(raw.shown, oem_, kShownScreenRows);
    if (raw.length > raw.shown.size()) row.screen.cut = true;
    row.document = document_text_utf8(aligned.text);
    row.documentCut = aligned.textCut;
    row.shaded = shaded_ && !aligned.text.empty();
    if (aligned.decision) {
        const auto& d = *aligned.decision;
        if (!d.explained) ++counts_.unexplained;
        else ++counts_.kinds[static_cast<int>(d.kind)];
        if (!aligned.text.empty()) paragraphHasText_ = true;
        if (d.kind == BreakKind::Keep && paragraphHasText_) {
            shaded_ = !shaded_;
            paragraphHasText_ = false;
        }
    }
    row.decision = std::move(aligned.decision);
    sink_(std::move(row));
}

}  // namespace ptx::host
