// Every kernel of the writers' escape loop against the byte loop: the same
// bytes consumed and written for every writer's tables in every code page
// the writers handle, in both views, over text rich in the bytes that need
// a look; and the same documents from whole token streams, with and without
// the file's own bytes behind the text. A kernel the processor lacks is
// skipped.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "encoding/code_page_lookup.h"
#include "writers/escaped_text.h"
#include "writers/html_writer.h"
#include "writers/output_buffer.h"
#include "writers/rtf_writer.h"
#include "writers/text_writer.h"
#include "writers/token_writer.h"
#include "plaintx.h"

namespace ptx::host {

inline void PrintTo(const EscapeKernel* kernel, std::ostream* os) { *os << kernel->name; }

namespace {

class EscapeKernels : public testing::TestWithParam<const EscapeKernel*> {
protected:
    void SetUp() override {
        if (!GetParam()->supported()) GTEST_SKIP() << GetParam()->name << " is not supported here";
    }
    void TearDown() override {
        if (was_ != nullptr) use_escape_kernel(*was_);
    }
    // Runs f with `kernel` as the one the writers use.
    template <class F>
    auto with_kernel(const EscapeKernel& kernel, F&& f) {
        was_ = &use_escape_kernel(kernel);
        auto result = f();
        use_escape_kernel(*was_);
        was_ = nullptr;
        return result;
    }
    const EscapeKernel& portable() const { return escape_kernels().back(); }

private:
    const EscapeKernel* was_ = nullptr;
};

// Every encoding the writers meet: each DOS code page with the ANSI page it
// pairs with, a Windows file, a UTF-8 file, and the ANSI text alone.
std::vector<TextEncoding> every_encoding() {
    std::vector<TextEncoding> all;
    for (uint16_t page : dos_code_pages()) all.push_back({page, paired_ansi_code_page(page), true});
    all.push_back({1252, 1252, true});
    all.push_back({kUtf8CodePage, 1252, true});
    all.push_back({437, 1252, false});
    return all;
}

struct Format {
    const char* name;
    OutputFormat format;
    EscapeViews (*views)(const TextEncoding&);
};
const Format kFormats[] = {{"rtf", OutputFormat::Rtf, rtf_views},
                           {"text", OutputFormat::Text, text_views},
                           {"html", OutputFormat::Html, html_views}};

// Text with long runs that go out as they are, and among them the bytes that
// need a look: escapes of every format, line and page ends, controls,
// Ctrl-Z, zero bytes, bytes above 127 (alone, in runs and as UTF-8), and the
// two values the vector scan's own table uses as marks.
std::vector<uint8_t> random_text(std::mt19937& rng, std::size_t n) {
    static const std::string special("\r\n\t\f\x1a\x1b\x00\x01\x7f\\{}&<>\"\x80\xb3\xc4\xe9\xfe\xff\xc3\xa9\xe2\x94\x80",
                                     28);
    const unsigned density = 1 + rng() % 40;  // one byte in `density` needs a look
    std::vector<uint8_t> t(n);
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t r = rng();
        if (r % density != 0) {
            t[i] = static_cast<uint8_t>(' ' + (r >> 8) % 95);
        } else if ((r >> 8) % 4 == 0) {
            t[i] = static_cast<uint8_t>(r >> 16);
        } else {
            t[i] = static_cast<uint8_t>(special[(r >> 16) % special.size()]);
        }
    }
    return t;
}

struct Escaped {
    EscapeResult result;
    std::string out;
};

// The room is its own allocation of exactly escape_room(n), so that the
// sanitizer sees a byte written past it.
Escaped escape(EscapeFunction f, const EscapeTable& table, const std::vector<uint8_t>& text) {
    std::vector<uint8_t> own(text);  // no byte past the text may be read either
    std::vector<char> room(escape_room(own.size()));
    const EscapeResult r = f(table, own.data(), own.size(), room.data());
    EXPECT_LE(r.consumed, own.size());
    EXPECT_LE(r.written, room.size());
    return {r, std::string(room.data(), r.written)};
}

TEST_P(EscapeKernels, GiveWhatTheByteLoopGivesInEveryTable) {
    const EscapeKernel& kernel = *GetParam();
    std::mt19937 rng(11);
    for (const TextEncoding& encoding : every_encoding()) {
        for (const Format& format : kFormats) {
            const EscapeViews views = format.views(encoding);
            std::vector<const EscapeTable*> tables{&views.payload};
            if (views.original) tables.push_back(&*views.original);
            for (const EscapeTable* table : tables) {
                for (int round = 0; round < 40; ++round) {
                    const std::size_t n = round < 8 ? rng() % 80 : rng() % 3000;
                    std::vector<uint8_t> text = random_text(rng, n);
                    // From every stop byte on, as the writers go on after one.
                    for (std::size_t at = 0; at <= text.size();) {
                        const std::vector<uint8_t> rest(text.begin() + static_cast<long>(at), text.end());
                        const Escaped want = escape(escape_text_portable, *table, rest);
                        // Whichever way the kernel takes this table, both.
                        for (EscapeFunction f : {kernel.escape, kernel.escapeStoppingOften}) {
                            const Escaped got = escape(f, *table, rest);
                            ASSERT_EQ(got.result.consumed, want.result.consumed)
                                << format.name << " " << encoding.fileCodePage << " n " << rest.size();
                            ASSERT_EQ(got.out, want.out) << format.name << " " << encoding.fileCodePage;
                        }
                        at += want.result.consumed + 1;
                    }
                }
            }
        }
    }
}

std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A token stream: its strings, and behind each (or not) the file's bytes for
// some or all of it.
struct Stream {
    std::vector<std::string> payloads, originals;
};

Stream random_stream(std::mt19937& rng) {
    Stream s;
    const int tokens = 1 + static_cast<int>(rng() % 6);
    const bool behind = rng() % 3 != 0;
    for (int i = 0; i < tokens; ++i) {
        const std::vector<uint8_t> p = random_text(rng, rng() % 1500);
        std::string payload(p.begin(), p.end());
        std::string original;
        if (behind) {
            const std::vector<uint8_t> o = random_text(rng, rng() % 4 == 0 ? rng() % (p.size() + 1) : p.size());
            original.assign(o.begin(), o.end());
        }
        s.payloads.push_back(std::move(payload));
        s.originals.push_back(std::move(original));
    }
    return s;
}

std::string document(OutputFormat format, const TextEncoding& encoding, const Stream& s) {
    std::string out;
    OutputBuffer buf(&out, 4096);
    auto w = make_writer(format, buf, "NOTES.TXT", encoding);
    for (std::size_t i = 0; i < s.payloads.size(); ++i) {
        w->token({IT_STRING, bytes_of(s.payloads[i]), bytes_of(s.originals[i])});
    }
    w->token({IT_END_OF_FILE, {}, {}});
    w->finish();
    EXPECT_TRUE(buf.flush());
    return out;
}

TEST_P(EscapeKernels, WriteTheSameDocumentsAsTheByteLoop) {
    const EscapeKernel& kernel = *GetParam();
    std::mt19937 rng(12);
    for (const TextEncoding& encoding : every_encoding()) {
        for (const Format& format : kFormats) {
            for (int round = 0; round < 6; ++round) {
                const Stream s = random_stream(rng);
                const std::string want = with_kernel(portable(), [&] { return document(format.format, encoding, s); });
                const std::string got = with_kernel(kernel, [&] { return document(format.format, encoding, s); });
                ASSERT_EQ(got, want) << format.name << " " << encoding.fileCodePage << " round " << round;
            }
        }
    }
}

std::vector<const EscapeKernel*> all_kernels() {
    std::vector<const EscapeKernel*> kernels;
    for (const EscapeKernel& k : escape_kernels()) kernels.push_back(&k);
    return kernels;
}

INSTANTIATE_TEST_SUITE_P(Kernels, EscapeKernels, testing::ValuesIn(all_kernels()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace ptx::host
