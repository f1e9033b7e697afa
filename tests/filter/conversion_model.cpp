/*
 * Computes the text expected from a file by walking its converted bytes once. The blocks are
 * converted first; run then handles one byte at a time, while lineEnd looks ahead and may move the
 * shared position past line feeds and blanks. Its choice also rests on the previous byte, the
 * column gaps counted so far and whether the last line end was kept.
 */
#include "conversion_model.h"

#include <algorithm>

#include "support/plain_text_model.h"

namespace ptxtest {

namespace {

constexpr int kEnd = -1;
constexpr int TAB = 9, LF = 10, CR = 13, SP = 32;

// The whole-file interpreter. The line-break decisions follow the rule table
// (rules 1 to 7, first match wins), with N the first character after the CR
// and its LF, and N2 the one after a further LF.
class Model {
public:
    Model(const std::string& text, const Options& opts) : in_(text), o_(opts) {}

    std::string run() {
        while (pos_ < in_.size()) {
            const int c = static_cast<unsigned char>(in_[pos_++]);
            // Held spaces go out before the byte that ends their run, so a tab made from them is
            // already in tabs_ when that byte is a CR.
            if (pending_ > 0 && c != SP) flushSpaces();
            handle(c);
            last_ = c;
            if (two_ && c != SP) two_ = false;
            // Counted after handle, so a run of three or more spaces that ends at a CR is not in
            // the count lineEnd reads.
            if (three_ && c != SP) {
                three_ = false;
                ++tabs_;
            }
        }
        if (pending_ > 0) flushSpaces();
        return out_;
    }

private:
    int at(std::size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : kEnd; }

    void flushSpaces() {
        if (pending_ >= o_.spaces) {
            out_ += '\t';
            ++tabs_;
        } else {
            out_.append(static_cast<std::size_t>(pending_), ' ');
        }
        pending_ = 0;
    }

    void handle(int c) {
        switch (c) {
        case TAB:
            // Neighbouring tabs count as one gap and tabs right after a line break as none: a,
            // tab, tab, b, tab, c gives 2, enough for rule 3.
            if (o_.tablesLists && last_ != TAB && last_ != CR && last_ != LF) ++tabs_;
            out_ += '\t';
            break;
        case LF: break;
        case CR: lineEnd(); break;
        case SP:
            if (o_.spaces > 0) {
                ++pending_;
            } else {
                out_ += ' ';
                if (last_ == SP && !three_) {
                    if (two_) three_ = true;
                    else two_ = true;
                }
            }
            break;
        default: out_ += static_cast<char>(c);
        }
    }

    // Consumes one LF at pos_ if there is one; returns the character after.
    int lookPastLf() {
        if (at(pos_) == LF) ++pos_;
        return at(pos_);
    }

    void skipBlanks() {
        while (at(pos_) == SP || at(pos_) == TAB || at(pos_) == LF) ++pos_;
    }

    void lineEnd() {
        const bool tl = o_.tablesLists;
        if (!o_.stripCR) {  // rule 1
            out_ += '\r';
            return;
        }
        const int n = lookPastLf();
        if (n == '<') {  // rule 2
            out_ += '\r';
            if (tl) kept_ = true;
            tabs_ = 0;
            return;
        }
        if (tl && (n == SP || n == TAB || n == kEnd || tabs_ >= 2) && last_ != CR) {  // rule 3
            out_ += '\r';
            kept_ = true;
            tabs_ = 0;
            return;
        }
        const int n2 = lookPastLf();
        // A line end that follows a kept one is kept by rule 5, unless another CR comes next: then
        // rule 6 drops it and the next CR, finding last_ equal to CR, is written, which gives one
        // break instead of two.
        const bool wasKept = kept_;
        if (tl) {
            kept_ = false;
            tabs_ = 0;
        }
        if (last_ == LF || last_ == CR) {  // rule 4
            out_ += '\r';
        } else if (wasKept && n2 != CR) {  // rule 5
            out_ += '\r';
        } else if (last_ == '-' || last_ == SP || wasKept) {  // rule 6
            skipBlanks();
        } else {  // rule 7
            out_ += ' ';
            skipBlanks();
        }
    }

    // Only a reference, so the string must outlive the model; modelText holds it in a named local.
    const std::string& in_;
    Options o_;
    std::size_t pos_ = 0;
    std::string out_;
    int last_ = 0;
    bool two_ = false, three_ = false, kept_ = false;
    int tabs_ = 0;
    int pending_ = 0;
};

}  // namespace

std::string modelText(const std::string& file, const Options& opts) {
    const std::string converted = ptx::test::converted_blocks(file);
    return Model(converted, opts).run();
}

}  // namespace ptxtest
