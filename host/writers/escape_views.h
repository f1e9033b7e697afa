// Each writer's escape tables for the two views of an import's text: the
// filter's ANSI payload, and (when the host can tell the file's characters)
// the file's own bytes. Both come from the writer's one form function, so
// a byte is written the same way whichever view it comes from when it
// stands for the same character.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "writers/byte_characters.h"
#include "writers/escape_loop.h"
#include "writers/escaped_text.h"
#include "writers/token_writer.h"
#include "writers/utf8_assembler.h"

namespace ptx::host {

// What byte b, standing for character cp (kUtf8Byte: decoded elsewhere),
// becomes; ansi is the ANSI byte the filter's table gives it.
using FormFunction = std::function<std::string(uint8_t b, char32_t cp, uint8_t ansi)>;

struct EscapeViews {
    EscapeTable payload;
    std::optional<EscapeTable> original;
    uint16_t ansiCodePage = 1252;
};

// stops: bytes the loop leaves to the writer (Ctrl-Z always is one; in a
// UTF-8 view so is every byte above 127).
EscapeViews make_escape_views(const TextEncoding& encoding, const FormFunction& form,
                              const std::array<bool, 256>& stops, const LiteralBytes& literal);

// The text half of a writer: the views, the held Ctrl-Z marks and a UTF-8
// file's sequences. Derived supplies
//   void run_begins(); void run_written(const char*, std::size_t);
//   void stop_byte(uint8_t b);    a stop byte of its own (not Ctrl-Z, not UTF-8)
//   void put_character(char32_t); a character decoded from a UTF-8 file
template <class Derived>
class TokenText {
public:
    TokenText(OutputBuffer& out, EscapeViews views) : out_(out), views_(std::move(views)) {}

    // The text of an IT_STRING: its original bytes through the original view
    // as far as they are known, the rest of the payload through the ANSI view.
    void write(const Token& token) {
        const std::size_t known = views_.original ? std::min(token.original.size(), token.payload.size()) : 0;
        if (known > 0) {
            const auto original = token.original.first(known);
            const std::size_t resumed = utf8_.resume(original.data(), original.size(), emit());
            write_escaped(out_, *views_.original, original.subspan(resumed), eof_, *this);
        }
        if (known < token.payload.size()) {
            utf8_.flush(emit());
            write_escaped(out_, views_.payload, token.payload.subspan(known), eof_, *this);
        }
    }

    // At the end of the file.
    void finish() { utf8_.flush(emit()); }

    const EscapeViews& views() const { return views_; }

    // The sink of write_escaped.
    void run_begins() {
        begun_ = true;
        derived().run_begins();
    }
    void run_written(const char* p, std::size_t n) { derived().run_written(p, n); }
    std::size_t stop(const uint8_t* p, std::size_t n) {
        if (p[0] < 0x80) {
            utf8_.flush(emit());
            derived().stop_byte(p[0]);
            return 1;
        }
        if (utf8_.holding()) {
            if (const std::size_t k = utf8_.resume(p, n, emit()); k > 0) return k;
        }
        return utf8_.take(p, n, emit());
    }

private:
    Derived& derived() { return static_cast<Derived&>(*this); }
    // A UTF-8 file's byte-order mark is no text.
    auto emit() {
        return [this](char32_t cp) {
            if (cp == U'\uFEFF' && !begun_) return;
            begun_ = true;
            derived().put_character(cp);
        };
    }

    OutputBuffer& out_;
    EscapeViews views_;
    EofMarkHold eof_;
    Utf8Assembler utf8_;
    bool begun_ = false;  // text has been written
};

}  // namespace ptx::host
