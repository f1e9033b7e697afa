#include "writers/escaped_text.h"

#include <atomic>
#include <cassert>
#include <cstring>

namespace ptx::host {

bool LiteralBytes::contains(uint8_t b) const {
    // As the vector scan decides it: printable or a listed control, and
    // neither DEL nor a special.
    const bool printable = b >= 0x20 && b < 0x80;
    const bool control = b == controls[0] || b == controls[1];
    bool special = b == 0x7F;
    for (uint8_t s : specials) special = special || b == s;
    return (printable || control) && !special;
}

namespace {

// Fills the nibble tables for the bytes `copied` holds, all below 128.
void set_nibble_classes(EscapeTable& t, const std::array<bool, 128>& copied) {
    std::array<uint16_t, 8> rows{};  // the distinct rows, as masks of low nibbles
    std::size_t distinct = 0;
    for (std::size_t high = 0; high < 8; ++high) {
        uint16_t row = 0;
        for (std::size_t low = 0; low < 16; ++low) row |= static_cast<uint16_t>(copied[high * 16 + low] << low);
        if (row == 0) continue;
        std::size_t bit = 0;
        while (bit < distinct && rows[bit] != row) ++bit;
        if (bit == distinct) rows[distinct++] = row;
        t.highNibble[high] = static_cast<uint8_t>(1u << bit);
    }
    for (std::size_t bit = 0; bit < distinct; ++bit) {
        for (std::size_t low = 0; low < 16; ++low) {
            if ((rows[bit] >> low) & 1) t.lowNibble[low] = static_cast<uint8_t>(t.lowNibble[low] | 1u << bit);
        }
    }
}

}  // namespace

EscapeTable make_escape_table(const std::array<std::string_view, 256>& forms, const std::array<bool, 256>& stops,
                              const LiteralBytes& literal) {
    EscapeTable t;
    t.literal = literal;
    for (std::size_t b = 0; b < 256; ++b) {
        const std::string_view f = forms[b];
        assert(f.size() <= kMaxEscapeLength);
        assert(!literal.contains(static_cast<uint8_t>(b)) ||
               (f.size() == 1 && static_cast<uint8_t>(f[0]) == b && !stops[b]));
        f.copy(t.form[b].data(), kMaxEscapeLength);
        t.formLength[b] = static_cast<uint8_t>(f.size());
        t.length[b] = stops[b] ? kStopByte : t.formLength[b];
        if (b < t.single.size()) {
            const bool single = t.length[b] == 1 && static_cast<uint8_t>(f[0]) < kStopsHere;
            t.single[b] = stops[b] ? kStopsHere : single ? static_cast<uint8_t>(f[0]) : kNotSingle;
        } else {
            t.highStops = t.highStops || stops[b];
        }
        // A Ctrl-Z with text after it is rare in any file.
        t.stopsOften = t.stopsOften || (stops[b] && b != 0x1A);
    }
    for (uint8_t b = 0; b < 0x20; ++b) {
        if (!literal.contains(b) && t.length[b] == 1) {
            t.translatedFrom = b;
            t.translatedTo = static_cast<uint8_t>(t.form[b][0]);
            break;
        }
    }
    std::array<bool, 128> copied{};
    for (std::size_t b = 0; b < copied.size(); ++b) copied[b] = literal.contains(static_cast<uint8_t>(b));
    if (t.translatedFrom != t.translatedTo) copied[t.translatedFrom] = true;
    set_nibble_classes(t, copied);
    return t;
}

EscapeResult escape_text_portable(const EscapeTable& table, const uint8_t* text, std::size_t n, char* out) {
    char* d = out;
    std::size_t i = 0;
    for (; i < n; ++i) {
        const uint8_t b = text[i];
        const uint8_t len = table.length[b];
        if (len == kStopByte) break;
        // All sixteen bytes go out and the length decides how many count:
        // a store of fixed size instead of a copy of varying size.
        std::memcpy(d, table.form[b].data(), kMaxEscapeLength);
        d += len;
    }
    return {i, static_cast<std::size_t>(d - out)};
}

namespace {

bool always() { return true; }

constexpr EscapeKernel kKernels[] = {
    {"avx512", has_avx512_escape, escape_text_avx512, escape_text_avx2},
    {"avx2", has_avx2, escape_text_avx2, escape_text_avx2},
    {"portable", always, escape_text_portable, escape_text_portable},
};

const EscapeKernel& widest_supported() {
    for (const EscapeKernel& k : kKernels) {
        if (k.supported()) return k;
    }
    return kKernels[std::size(kKernels) - 1];
}

// Set once before any text is written, and by tests between their cases.
std::atomic<const EscapeKernel*>& active() {
    static std::atomic<const EscapeKernel*> kernel{&widest_supported()};
    return kernel;
}

}  // namespace

std::span<const EscapeKernel> escape_kernels() { return kKernels; }

const EscapeKernel& active_escape_kernel() { return *active().load(std::memory_order_relaxed); }

const EscapeKernel& use_escape_kernel(const EscapeKernel& kernel) {
    assert(kernel.supported());
    return *active().exchange(&kernel, std::memory_order_relaxed);
}

EscapeResult escape_text(const EscapeTable& table, const uint8_t* text, std::size_t n, char* out) {
    const EscapeKernel& kernel = active_escape_kernel();
    return (table.stopsOften ? kernel.escapeStoppingOften : kernel.escape)(table, text, n, out);
}

}  // namespace ptx::host
