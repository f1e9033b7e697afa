// The characters of a UTF-8 file's bytes, as the writers meet them: a
// sequence may be cut between two tokens, and bytes that form no character
// each stand for U+FFFD, so that a document never holds invalid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ptx::host {

class Utf8Assembler {
public:
    // p[0] is above 127: takes the sequence it starts, as far as p[0, n)
    // holds it, and calls emit(cp) for every character it completes.
    template <class Emit>
    std::size_t take(const uint8_t* p, std::size_t n, Emit&& emit) {
        const uint8_t b = p[0];
        need_ = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
        if (need_ == 0) {
            emit(U'\uFFFD');
            return 1;
        }
        lead_ = b;
        got_ = 0;
        cp_ = b & (need_ == 1 ? 0x1F : need_ == 2 ? 0x0F : 0x07);
        return 1 + resume(p + 1, n - 1, emit);
    }

    // Continues a sequence that the last text ended inside of; 0 when none.
    template <class Emit>
    std::size_t resume(const uint8_t* p, std::size_t n, Emit&& emit) {
        std::size_t i = 0;
        while (need_ > 0 && i < n) {
            const uint8_t c = p[i];
            if ((c & 0xC0) != 0x80 || !second_fits(c)) {
                need_ = 0;
                emit(U'\uFFFD');
                return i;
            }
            cp_ = (cp_ << 6) | (c & 0x3F);
            ++got_;
            ++i;
            if (--need_ == 0) emit(cp_);
        }
        return i;
    }

    // At the end of the text: a sequence left incomplete is U+FFFD.
    template <class Emit>
    void flush(Emit&& emit) {
        if (need_ > 0) emit(U'\uFFFD');
        need_ = 0;
    }

    bool holding() const { return need_ > 0; }

private:
    // The second byte rules out overlong forms, surrogates and values past
    // U+10FFFF.
    bool second_fits(uint8_t c) const {
        if (got_ != 0) return true;
        switch (lead_) {
        case 0xE0: return c >= 0xA0;
        case 0xED: return c < 0xA0;
        case 0xF0: return c >= 0x90;
        case 0xF4: return c < 0x90;
        default: return true;
        }
    }

    int need_ = 0;  // continuation bytes still to come
    int got_ = 0;
    uint8_t lead_ = 0;
    char32_t cp_ = 0;
};

}  // namespace ptx::host
