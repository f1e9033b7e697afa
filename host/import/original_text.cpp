#include "import/original_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "writers/escaped_text.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PTX_PAIR_AVX2 1
#endif

namespace ptx::host {

namespace {

constexpr std::size_t kPiece = 1 << 16;

// The bytes the filter may write differently, drop or add.
inline bool blank(uint8_t b) { return b == '\t' || b == '\n' || b == '\r' || b == ' '; }

#ifdef PTX_PAIR_AVX2
// The pairing of pair() below, 32 bytes at a time while both the text and
// the file have 32 more: where a vector of each agrees (each byte the file's
// own, or both above 127 and the file's converting to the text's) the file's
// bytes go out as they are; a byte where they part is stepped over by the
// rules of pair(). Stops near either end, or at a byte that does not pair,
// and says how far it got in both.
struct Progress {
    std::size_t text, file;
};

// The bytes of v that are blanks or zeros, a bit each.
__attribute__((target("avx2"))) inline uint32_t blank_mask(__m256i v) {
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'))),
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')),
                                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))),
                        _mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    return static_cast<uint32_t>(_mm256_movemask_epi8(any));
}

// How many bits of mask are set from bit `from` (< 32) on, up to the first
// clear one.
inline std::size_t run_length(uint32_t mask, std::size_t from) {
    return static_cast<std::size_t>(__builtin_ctzll(~(uint64_t{mask} >> from)));
}

__attribute__((target("avx2"))) Progress pair_wide(const uint8_t* t, std::size_t n, const uint8_t* f,
                                                   std::size_t m, const ByteTable& view, const uint8_t* rows,
                                                   uint8_t* out) {
    std::size_t i = 0, j = 0;
    while (i + 32 <= n && j + 32 <= m) {
        const __m256i vt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
        const __m256i vf = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + j));
        uint32_t ok = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(vt, vf)));
        if (const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(vf)); high != 0) {
            // The file's bytes above 127 converted by the view, sixteen
            // table entries a shuffle: row r's entries are xor'ed with row
            // r-1's, and a byte of row k takes rows 0 to k (a shuffle gives
            // zero where its index is negative), so the xor of all leaves
            // its own entry. Each such byte pairs when it converts to the
            // text's.
            const __m256i index = _mm256_and_si256(vf, _mm256_set1_epi8(0x7F));
            __m256i converted = _mm256_setzero_si256();
            for (int r = 0; r < 8; ++r) {
                const __m256i entries =
                    _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + 16 * r)));
                const __m256i at = _mm256_sub_epi8(index, _mm256_set1_epi8(static_cast<char>(16 * r)));
                converted = _mm256_xor_si256(converted, _mm256_shuffle_epi8(entries, at));
            }
            ok |= high & static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(converted, vt)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), vf);
        // A whole vector that pairs moves on by a constant, so that the next
        // loads need not wait for this one's verdict.
        if (ok == 0xFFFFFFFFu) {
            i += 32;
            j += 32;
            continue;
        }
        const auto run = static_cast<std::size_t>(__builtin_ctz(~ok));
        i += run;
        j += run;
        // Where they part. A run of blanks and zeros on either side is
        // stepped over whole: a run of spaces the text holds as a tab, an
        // indent, a column of a table.
        const uint8_t b = t[i], o = f[j];
        if (b == 0 || blank(b)) {
            const std::size_t k = run_length(blank_mask(vt), run);
            std::memcpy(out + i, t + i, k);
            i += k;
            // The file's own blanks there pair with nothing either, whatever
            // the text holds next: a tab for a run of spaces costs one step.
            if (o == 0 || blank(o)) j += run_length(blank_mask(vf), run);
        } else if (o == 0 || blank(o)) {
            j += run_length(blank_mask(vf), run);
        } else if (o != b && view[o] != b && blank(view[o])) {
            ++j;
        } else if (o == b || view[o] == b) {
            out[i++] = o;
            ++j;
        } else {
            break;
        }
    }
    return {i, j};
}
#endif

#ifdef PTX_PAIR_AVX2
// The same as without_line_feeds below, 32 bytes at a time: a vector with
// line feeds goes out in overlapping stores, one a piece between them. q has 32 bytes of room
// past n. Returns how far it got: {read, written}.
__attribute__((target("avx2"))) std::pair<std::size_t, std::size_t> drop_line_feeds_wide(const uint8_t* p,
                                                                                      std::size_t n, uint8_t* q) {
    const __m256i lf = _mm256_set1_epi8('\n');
    std::size_t r = 0, w = 0;
    while (r + 64 <= n) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + r));
        const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)));
        if ((mask & (mask - 1)) == 0) {
            // Most vectors hold one line feed or none: two stores, the
            // second from past the line feed (or from the next vector, for
            // the next to overwrite), and no branch on which.
            const auto k = static_cast<std::size_t>(__builtin_ctzll(uint64_t{mask} | (uint64_t{1} << 32)));
            const std::size_t one = mask != 0 ? 1 : 0;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + w), v);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + w + k),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + r + k + one)));
            w += 32 - one;
        } else {
            // Each piece between line feeds as a whole vector; the next
            // store overwrites what a store put past its piece.
            std::size_t from = 0;
            for (uint32_t m = mask; m != 0; m &= m - 1) {
                const auto k = static_cast<std::size_t>(__builtin_ctz(m));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + w),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + r + from)));
                w += k - from;
                from = k + 1;
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + w),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + r + from)));
            w += 32 - from;
        }
        r += 32;
    }
    return {r, w};
}
#endif

// The text never holds a line feed, and a line feed of the file pairs with
// nothing: the piece loses them before it is paired, so that the text and
// the piece run alike through most lines. Copies p[0, n) without them to q
// (n + 32 bytes of room) and returns the bytes left.
std::size_t without_line_feeds(const uint8_t* p, std::size_t n, uint8_t* q) {
    uint8_t* w = q;
    const uint8_t* r = p;
    const uint8_t* end = p + n;
#ifdef PTX_PAIR_AVX2
    if (has_avx2()) {
        const auto [read, written] = drop_line_feeds_wide(p, n, q);
        r += read;
        w += written;
    }
#endif
    while (r < end) {
        const auto* lf = static_cast<const uint8_t*>(std::memchr(r, '\n', static_cast<std::size_t>(end - r)));
        const std::size_t k = static_cast<std::size_t>((lf != nullptr ? lf : end) - r);
        std::memcpy(w, r, k);
        w += k;
        r += k + (lf != nullptr ? 1 : 0);
    }
    return static_cast<std::size_t>(w - q);
}

}  // namespace

OriginalText::OriginalText(std::string path, const ByteTable& view)
    : path_(std::move(path)), view_(view), raw_(kPiece + 64), piece_(kPiece + 64) {
    // The upper half of the view in rows of sixteen, each xor'ed with the
    // row before it, for the vector lookup.
    for (std::size_t b = 0; b < 128; ++b) {
        viewRows_[b] = static_cast<uint8_t>(view_[0x80 + b] ^ (b >= 16 ? view_[0x80 + b - 16] : 0));
    }
}

bool OriginalText::fill() {
    do {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        ssize_t n;
        do {
            n = ::pread(fd, raw_.data(), kPiece, static_cast<off_t>(offset_));
        } while (n < 0 && errno == EINTR);
        ::close(fd);
        if (n <= 0) return false;
        offset_ += static_cast<uint64_t>(n);
        at_ = 0;
        end_ = without_line_feeds(raw_.data(), static_cast<std::size_t>(n), piece_.data());
    } while (end_ == 0);
    return true;
}

std::size_t OriginalText::pair(std::span<const uint8_t> text, uint8_t* out) {
    if (failed_) return 0;
    const uint8_t* t = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#ifdef PTX_PAIR_AVX2
    static const bool wide = has_avx2();
#endif
    while (i < n) {
#ifdef PTX_PAIR_AVX2
        // Between line ends the text is the file's bytes, converted where
        // they are above 127.
        if (wide) {
            const Progress p =
                pair_wide(t + i, n - i, piece_.data() + at_, end_ - at_, view_, viewRows_.data(), out + i);
            i += p.text;
            at_ += p.file;
            if (i == n) break;
        }
#endif
        // Where the text is the file's bytes as they are, eight at a time.
        if (i + 8 <= n && at_ + 8 <= end_ && std::memcmp(t + i, piece_.data() + at_, 8) == 0) {
            std::memcpy(out + i, t + i, 8);
            i += 8;
            at_ += 8;
            continue;
        }
        const uint8_t b = t[i];
        if (b == 0 || blank(b)) {
            // Blanks and zeros are the same in both, but not one for one:
            // they pair with no byte of the file.
            out[i++] = b;
            continue;
        }
        if (at_ < end_) {
            const uint8_t o = piece_[at_];
            if (o == b || view_[o] == b) {
                out[i++] = o;
                ++at_;
                continue;
            }
        }
        for (;;) {
            if (at_ == end_ && !fill()) {
                failed_ = true;
                return i;
            }
            const uint8_t o = piece_[at_];
            if (o == b || view_[o] == b) break;
            if (o == 0 || blank(o) || blank(view_[o])) {
                ++at_;
                continue;
            }
            failed_ = true;
            return i;
        }
        out[i++] = piece_[at_++];
    }
    return n;
}

}  // namespace ptx::host
