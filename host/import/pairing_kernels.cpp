#include "import/pairing_kernels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PTX_PAIRING_X86 1
#endif

namespace ptx::host {

namespace {

std::size_t close_up_portable(const uint8_t* p, std::size_t n, uint8_t* q) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < n; ++r) {
        // Written whether kept or not: the next byte kept overwrites it.
        q[w] = p[r];
        w += pairs_with_nothing(p[r]) ? 0 : 1;
    }
    return w;
}

PairingProgress pair_portable(const uint8_t* t, std::size_t n, const uint8_t* f, std::size_t m,
                              const ByteTable& view, uint8_t* out) {
    std::size_t i = 0, j = 0;
    for (; i < n; ++i) {
        const uint8_t b = t[i];
        if (pairs_with_nothing(b)) {
            out[i] = b;
            continue;
        }
        if (j == m) break;
        const uint8_t o = f[j];
        if (o != b && view[o] != b) break;
        out[i] = o;
        ++j;
    }
    return {i, j};
}

std::size_t close_up_line_feeds_portable(const uint8_t* p, std::size_t n, uint8_t* q) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < n; ++r) {
        q[w] = p[r];
        w += p[r] == '\n' ? 0 : 1;
    }
    return w;
}

PairingProgress pair_along_portable(const uint8_t* t, std::size_t n, const uint8_t* f,
                                    std::size_t m, const ByteTable& view, uint8_t* out) {
    std::size_t i = 0, j = 0;
    for (; i < n; ++i) {
        const uint8_t b = t[i];
        if (pairs_with_nothing(b)) {
            out[i] = b;
            continue;
        }
        while (j < m && pairs_with_nothing(f[j])) ++j;
        if (j == m) break;
        const uint8_t o = f[j];
        if (o != b && view[o] != b) break;
        out[i] = o;
        ++j;
    }
    return {i, j};
}

bool anywhere() { return true; }

#ifdef PTX_PAIRING_X86

// Where the low nibble of a byte below 128 indexes the blank (or zero) with
// that nibble; a byte of 128 or more indexes nothing, and no byte below 128
// equals 0xFF. Space, whose nibble is zero's, is compared on its own.
#define PTX_BLANK_NIBBLES 0, -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', -1, -1, '\r', -1, -1

// A byte table for each mask of eight bits, to spread file bytes back over
// the places a text's bytes take: for each place its rank among the set
// bits when set and 0x80 when not (a shuffle gives zero there). A shuffle
// takes 16 bytes, so each comes with whichever of 0 to 8 bytes the first
// eight of 16 took, to add to every place.
struct ByteShuffles {
    alignas(64) uint8_t spread[9][256][8];
};

constexpr ByteShuffles make_byte_shuffles() {
    ByteShuffles s{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned b = 0; b < 8; ++b) {
            for (unsigned from = 0; from <= 8; ++from) s.spread[from][m][b] = 0x80;
            if ((m >> b) & 1) {
                for (unsigned from = 0; from <= 8; ++from)
                    s.spread[from][m][b] = static_cast<uint8_t>(from + k);
                ++k;
            }
        }
    }
    return s;
}

constexpr ByteShuffles kShuffles = make_byte_shuffles();

bool avx2_supported() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }

#define PTX_AVX2_TARGET "avx2,popcnt"

// The bytes of v that pair with nothing, all ones each.
__attribute__((target(PTX_AVX2_TARGET))) inline __m256i blank_bytes(__m256i v) {
    const __m256i nibbles = _mm256_setr_epi8(PTX_BLANK_NIBBLES, PTX_BLANK_NIBBLES);
    return _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(nibbles, v), v),
                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')));
}

// Four rows of eight bytes, one to each quarter of 32 bytes.
__attribute__((target(PTX_AVX2_TARGET))) inline __m256i rows_of(const uint8_t* first,
                                                                const uint8_t* second,
                                                                const uint8_t* third,
                                                                const uint8_t* fourth) {
    const auto row = [](const uint8_t* r) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r));
    };
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_unpacklo_epi64(row(first), row(second))),
        _mm_unpacklo_epi64(row(third), row(fourth)), 1);
}

// How many of the eight bits of each quarter of mask are set, and how many
// of the bits before each quarter.
struct Quarters {
    std::size_t first, second, third, all;
};

__attribute__((target(PTX_AVX2_TARGET))) inline Quarters quarters(uint32_t mask) {
    const auto q0 = static_cast<std::size_t>(std::popcount(mask & 0xFF));
    const auto q01 = static_cast<std::size_t>(std::popcount(mask & 0xFFFF));
    const auto q012 = static_cast<std::size_t>(std::popcount(mask & 0xFFFFFF));
    return {q0, q01, q012, static_cast<std::size_t>(std::popcount(mask))};
}

// The close-up of 16 bytes by one shuffle, made of two rows by the masks of
// their two eights: the places of the first eight's kept bytes; and those
// of the second's (8 to 15) as far in as the first kept, read from zeros in
// front of them, so that the two join by an or. Zeros past the bytes kept
// shuffle in a byte that the next store overwrites. Rows of 8 and 32 bytes,
// so that a row's place is a shift and most of it the load's own: the step
// is held up by its integer work, which these tables keep small (2 KB and
// 8 KB, which stay in the cache, where a row for each mask of 16 bits would
// not).
struct CloseUpRows {
    alignas(64) uint8_t first[256][8];
    alignas(64) uint8_t second[256][32];
};

constexpr CloseUpRows make_close_up_rows() {
    CloseUpRows s{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned b = 0; b < 8; ++b) {
            if ((m >> b) & 1) {
                s.first[m][k] = static_cast<uint8_t>(b);
                s.second[m][8 + k] = static_cast<uint8_t>(8 + b);
                ++k;
            }
        }
    }
    return s;
}

constexpr CloseUpRows kCloseUpRows = make_close_up_rows();

// The two rows for 16 bytes whose eights keep low and high (masks of eight
// bits), of which low keeps lowKept.
__attribute__((target(PTX_AVX2_TARGET))) inline __m128i close_up_rows(uint32_t low, uint32_t high,
                                                                      uint32_t lowKept) {
    const __m128i first =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCloseUpRows.first[low]));
    const __m128i second =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kCloseUpRows.second[high] + 8 - lowKept));
    return _mm_or_si128(first, second);
}

// The line feeds of v, all ones each.
__attribute__((target(PTX_AVX2_TARGET))) inline __m256i line_feed_bytes(__m256i v) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'));
}

enum class Dropped { blanks, lineFeeds };

// Closes up the 32 bytes at p into q and returns how many it kept: each
// half of 16 by a shuffle, and written by one store.
template <Dropped dropped>
__attribute__((target(PTX_AVX2_TARGET))) inline std::size_t close_up_32(const uint8_t* p,
                                                                        uint8_t* q) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i gone = dropped == Dropped::blanks ? blank_bytes(v) : line_feed_bytes(v);
    const auto keep = ~static_cast<uint32_t>(_mm256_movemask_epi8(gone));
    const uint32_t m0 = keep & 0xFF, m1 = (keep >> 8) & 0xFF, m2 = (keep >> 16) & 0xFF,
                   m3 = keep >> 24;
    const auto kept0 = static_cast<uint32_t>(std::popcount(m0)),
               kept2 = static_cast<uint32_t>(std::popcount(m2));
    const auto half = static_cast<std::size_t>(std::popcount(keep & 0xFFFF));
    const __m256i rows = _mm256_inserti128_si256(
        _mm256_castsi128_si256(close_up_rows(m0, m1, kept0)), close_up_rows(m2, m3, kept2), 1);
    const __m256i kept = _mm256_shuffle_epi8(v, rows);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_castsi256_si128(kept));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + half), _mm256_extracti128_si256(kept, 1));
    return static_cast<std::size_t>(std::popcount(keep));
}

// Two steps of 32 bytes a turn of the loop, so that the loop's own
// instructions count for less.
template <Dropped dropped>
__attribute__((target(PTX_AVX2_TARGET))) std::size_t close_up_avx2_of(const uint8_t* p,
                                                                      std::size_t n, uint8_t* q) {
    std::size_t r = 0, w = 0;
    for (; r + 64 <= n; r += 64) {
        w += close_up_32<dropped>(p + r, q + w);
        w += close_up_32<dropped>(p + r + 32, q + w);
    }
    if (r + 32 <= n) {
        w += close_up_32<dropped>(p + r, q + w);
        r += 32;
    }
    return w + (dropped == Dropped::blanks ? close_up_portable(p + r, n - r, q + w)
                                           : close_up_line_feeds_portable(p + r, n - r, q + w));
}

__attribute__((target(PTX_AVX2_TARGET))) std::size_t close_up_avx2(const uint8_t* p, std::size_t n,
                                                                   uint8_t* q) {
    return close_up_avx2_of<Dropped::blanks>(p, n, q);
}

__attribute__((target(PTX_AVX2_TARGET))) std::size_t close_up_line_feeds_avx2(const uint8_t* p,
                                                                              std::size_t n,
                                                                              uint8_t* q) {
    return close_up_avx2_of<Dropped::lineFeeds>(p, n, q);
}

// The view, sixteen entries to a register: a shuffle looks up the entries of
// one row by the low nibble of a byte. Each row is held xored with the one
// before it within its half, so that the xor of the lookups in rows 0 to k
// is row k: a byte counted down by 16 a row looks up in the rows up to its
// own and, once below zero, gives zero in every later row.
struct ViewRows {
    __m256i row[16];
};

template <bool lowerAsItIs>
__attribute__((target(PTX_AVX2_TARGET))) inline ViewRows view_rows(const ByteTable& view) {
    ViewRows v{};
    for (unsigned k = lowerAsItIs ? 8 : 0; k < 16; ++k) {
        const __m256i row = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(view.data() + 16 * k)));
        const __m256i before =
            k % 8 == 0 ? _mm256_setzero_si256()
                       : _mm256_broadcastsi128_si256(_mm_loadu_si128(
                             reinterpret_cast<const __m128i*>(view.data() + 16 * (k - 1))));
        v.row[k] = _mm256_xor_si256(row, before);
    }
    return v;
}

// The entries of half of the view (rows first to first + 7) for the bytes
// of index from 0 to 127; zero for an index of 128 or more.
__attribute__((target(PTX_AVX2_TARGET))) inline __m256i half_view(const ViewRows& v, unsigned first,
                                                                  __m256i index) {
    __m256i found = _mm256_shuffle_epi8(v.row[first], index);
    for (unsigned k = first + 1; k < first + 8; ++k) {
        // Saturating, so that an index below zero stays there.
        index = _mm256_subs_epi8(index, _mm256_set1_epi8(16));
        found = _mm256_xor_si256(found, _mm256_shuffle_epi8(v.row[k], index));
    }
    return found;
}

// view[b] for the 32 bytes b of v; with lowerAsItIs, for the bytes of 128 or
// more, and zero for the others.
template <bool lowerAsItIs>
__attribute__((target(PTX_AVX2_TARGET))) inline __m256i view_of(const ViewRows& v, __m256i b) {
    const __m256i upper = half_view(v, 8, _mm256_xor_si256(b, _mm256_set1_epi8(-128)));
    if constexpr (lowerAsItIs) {
        return upper;
    } else {
        return _mm256_xor_si256(upper, half_view(v, 0, b));
    }
}

// Whether the view leaves every byte below 128 as it is, as every code
// page's does (a table made for a test may not).
__attribute__((target(PTX_AVX2_TARGET))) inline bool lower_as_it_is(const ByteTable& view) {
    __m256i differ = _mm256_setzero_si256();
    __m256i at = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                  19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    for (unsigned k = 0; k < 128; k += 32) {
        differ = _mm256_or_si256(
            differ, _mm256_xor_si256(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(view.data() + k)), at));
        at = _mm256_add_epi8(at, _mm256_set1_epi8(32));
    }
    return _mm256_testz_si256(differ, differ) != 0;
}

// 32 bytes of text vt, of which keep pair with a file byte, the next of
// which are at f (32 of them readable): the file's bytes spread over the
// places of keep, the text's own bytes in the others. Each half of 16 is
// spread by a shuffle of the 16 file bytes from its first, its second eight
// from past the bytes its first eight took.
__attribute__((target(PTX_AVX2_TARGET))) inline __m256i spread_over(__m256i vt, __m256i blankBytes,
                                                                    uint32_t keep,
                                                                    const Quarters& c,
                                                                    const uint8_t* f) {
    const __m256i from = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + c.second)), 1);
    const auto& rows = kShuffles.spread;
    const __m256i spread = _mm256_shuffle_epi8(
        from, rows_of(rows[0][keep & 0xFF], rows[c.first][(keep >> 8) & 0xFF],
                      rows[0][(keep >> 16) & 0xFF], rows[c.third - c.second][keep >> 24]));
    // A blank's place takes no file byte, and the shuffle gives zero there.
    return _mm256_or_si256(spread, _mm256_and_si256(blankBytes, vt));
}

// The places of 32 bytes of text vt where the file's byte behind is neither
// it nor converts to it.
template <bool lowerAsItIs>
__attribute__((target(PTX_AVX2_TARGET))) inline uint32_t not_pairing(__m256i vt, __m256i behind,
                                                                     const ViewRows& v) {
    const __m256i pairs = _mm256_or_si256(_mm256_cmpeq_epi8(behind, vt),
                                          _mm256_cmpeq_epi8(view_of<lowerAsItIs>(v, behind), vt));
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(pairs));
}

// a where mask is not set, b where it is. And/or rather than a blend: a
// blend of bytes is compiled as a signed comparison of the mask, which
// -funsigned-char turns off.
__attribute__((target(PTX_AVX2_TARGET))) inline __m256i where_not(__m256i mask, __m256i a,
                                                                  __m256i b) {
    return _mm256_or_si256(_mm256_andnot_si256(mask, a), _mm256_and_si256(mask, b));
}

__attribute__((target(PTX_AVX2_TARGET))) inline __m256i load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same for two steps of text, a then b (a's places the low 32 bits),
// and the bytes behind them, by one lookup for the most part: where a's byte
// differs from its text a's is looked up, elsewhere b's. Only where both
// differ is b's looked up again; with a few accents here and there that is
// seldom.
template <bool lowerAsItIs>
__attribute__((target(PTX_AVX2_TARGET))) inline uint64_t not_pairing(const uint8_t* text,
                                                                     const uint8_t* behind,
                                                                     const ViewRows& v) {
    const __m256i ta = load32(text), tb = load32(text + 32), behindA = load32(behind),
                  behindB = load32(behind + 32);
    const __m256i sameA = _mm256_cmpeq_epi8(behindA, ta);
    const auto a = static_cast<uint32_t>(_mm256_movemask_epi8(sameA));
    const auto b = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(behindB, tb)));
    const auto found = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
        view_of<lowerAsItIs>(v, where_not(sameA, behindA, behindB)), where_not(sameA, ta, tb))));
    uint32_t badB = ~b & a & ~found;
    if (const uint32_t both = ~a & ~b; both != 0) {
        const auto foundB = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(view_of<lowerAsItIs>(v, behindB), tb)));
        badB |= both & ~foundB;
    }
    return (~a & ~found) | uint64_t{badB} << 32;
}

struct TextStep {
    __m256i vt, blankBytes;
    uint32_t keep;
    Quarters taken;
};

__attribute__((target(PTX_AVX2_TARGET))) inline TextStep text_step(const uint8_t* t) {
    TextStep s;
    s.vt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
    s.blankBytes = blank_bytes(s.vt);
    s.keep = ~static_cast<uint32_t>(_mm256_movemask_epi8(s.blankBytes));
    s.taken = quarters(s.keep);
    return s;
}

// 32 bytes of text a step, the view looked up for all of them at once, and
// a token's last bytes as one more step over a copy padded with zeros (which
// take no file byte), so that a token's end costs no narrower loop. The
// lookup is the most of a step and most text needs it seldom; but a text
// with a few accents here and there needs it at every other step, and a
// branch on each would mispredict as often. Four steps at a time share one:
// in 128 bytes such a text has some accent nearly always, and most text
// nearly never.
template <bool lowerAsItIs>
__attribute__((target(PTX_AVX2_TARGET))) PairingProgress pair_avx2_with(
    const uint8_t* t, std::size_t n, const uint8_t* f, std::size_t m, const ByteTable& view,
    uint8_t* out) {
    const ViewRows v = view_rows<lowerAsItIs>(view);
    std::size_t i = 0, j = 0;
    uint32_t bad = 0;
    while (i + 128 <= n && j + 128 <= m) {
        std::size_t at[4];
        uint32_t differ = 0;
        std::size_t jj = j;
        for (unsigned k = 0; k < 4; ++k) {
            const TextStep s = text_step(t + i + 32 * k);
            const __m256i behind = spread_over(s.vt, s.blankBytes, s.keep, s.taken, f + jj);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32 * k), behind);
            differ |= ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(behind, s.vt)));
            at[k] = jj;
            jj += s.taken.all;
        }
        if (differ != 0) {
            unsigned k = 0;
            uint64_t bad2 = not_pairing<lowerAsItIs>(t + i, out + i, v);
            if (bad2 == 0) {
                k = 2;
                bad2 = not_pairing<lowerAsItIs>(t + i + 64, out + i + 64, v);
            }
            if (bad2 != 0) {
                if (static_cast<uint32_t>(bad2) == 0) {
                    ++k;
                    bad2 >>= 32;
                }
                bad = static_cast<uint32_t>(bad2);
                i += 32 * k;
                j = at[k];
                break;
            }
        }
        i += 128;
        j = jj;
    }
    while (bad == 0 && i + 32 <= n && j + 32 <= m) {
        const TextStep s = text_step(t + i);
        const __m256i behind = spread_over(s.vt, s.blankBytes, s.keep, s.taken, f + j);
        if ((bad = not_pairing<lowerAsItIs>(s.vt, behind, v)) != 0) break;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), behind);
        i += 32;
        j += s.taken.all;
    }
    if (bad == 0 && i < n && i + 32 > n) {
        alignas(32) uint8_t text[32] = {}, file[32] = {}, behindBytes[32];
        const std::size_t left = n - i;
        std::memcpy(text, t + i, left);
        const TextStep s = text_step(text);
        if (s.taken.all <= m - j) {
            const uint8_t* from = f + j;
            if (m - j < 32) {
                if (m > j) std::memcpy(file, f + j, m - j);
                from = file;
            }
            const __m256i behind = spread_over(s.vt, s.blankBytes, s.keep, s.taken, from);
            if ((bad = not_pairing<lowerAsItIs>(s.vt, behind, v)) == 0) {
                _mm256_store_si256(reinterpret_cast<__m256i*>(behindBytes), behind);
                std::memcpy(out + i, behindBytes, left);
                return {n, j + s.taken.all};
            }
        }
    }
    if (bad != 0) {
        // In front of it, by the byte-at-a-time rules.
        const auto at = static_cast<std::size_t>(std::countr_zero(bad));
        const PairingProgress p = pair_portable(t + i, at + 1, f + j, m - j, view, out + i);
        return {i + p.text, j + p.file};
    }
    // Near the end of the file's bytes.
    const PairingProgress p = pair_portable(t + i, n - i, f + j, m - j, view, out + i);
    return {i + p.text, j + p.file};
}

__attribute__((target(PTX_AVX2_TARGET))) PairingProgress pair_avx2(const uint8_t* t, std::size_t n,
                                                                   const uint8_t* f, std::size_t m,
                                                                   const ByteTable& view,
                                                                   uint8_t* out) {
    return lower_as_it_is(view) ? pair_avx2_with<true>(t, n, f, m, view, out)
                                : pair_avx2_with<false>(t, n, f, m, view, out);
}

// The top bits of the bytes of low and high, low's first.
__attribute__((target(PTX_AVX2_TARGET))) inline uint64_t bits(__m256i low, __m256i high) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// Whether a byte that the view changes can meet only a byte of the text
// that is no blank: the view leaves the bytes below 128 as they are and
// sends none of the others to a blank, as every code page's does.
__attribute__((target(PTX_AVX2_TARGET))) inline bool plain_view(const ByteTable& view) {
    if (!lower_as_it_is(view)) return false;
    for (unsigned b = 128; b < 256; ++b) {
        if (pairs_with_nothing(view[b])) return false;
    }
    return true;
}

struct AlongStep {
    std::size_t text, file;
    bool paired;  // false: in front of a byte that does not pair, at text
};

// One step of 64 bytes of text and file, t and f, by every rule: the places
// where both are the same byte, both blanks, or both bytes that pair; up to
// the first that is none of these, where the two part (a blank meets a
// byte that is not one) or a byte does not pair. Writes the bytes behind the
// text up to there, and says where the next step starts: past the blanks
// on either side.
template <bool lowerAsItIs>
__attribute__((target(PTX_AVX2_TARGET))) inline AlongStep along_step(const uint8_t* t,
                                                                     const uint8_t* f,
                                                                     const ViewRows& v,
                                                                     uint8_t* out) {
    const __m256i ta = load32(t), tb = load32(t + 32), fa = load32(f), fb = load32(f + 32);
    const __m256i blankTa = blank_bytes(ta), blankTb = blank_bytes(tb), blankFa = blank_bytes(fa),
                  blankFb = blank_bytes(fb);
    const uint64_t textBlanks = bits(blankTa, blankTb), fileBlanks = bits(blankFa, blankFb);
    const uint64_t same = bits(_mm256_cmpeq_epi8(ta, fa), _mm256_cmpeq_epi8(tb, fb));
    const uint64_t converts = bits(_mm256_cmpeq_epi8(view_of<lowerAsItIs>(v, fa), ta),
                                   _mm256_cmpeq_epi8(view_of<lowerAsItIs>(v, fb), tb));
    const uint64_t pairs =
        same | (textBlanks & fileBlanks) | (converts & ~textBlanks & ~fileBlanks);
    const uint64_t stop = ~pairs;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), where_not(blankTa, fa, ta));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), where_not(blankTb, fb, tb));
    if (stop == 0) return {64, 64, true};
    const auto at = static_cast<std::size_t>(std::countr_zero(stop));
    if ((((textBlanks ^ fileBlanks) >> at) & 1) == 0) return {at, at, false};
    const uint64_t from = ~((stop & (0 - stop)) - 1);
    return {static_cast<std::size_t>(std::countr_zero(~textBlanks & from)),
            static_cast<std::size_t>(std::countr_zero(~fileBlanks & from)), true};
}

// The places of 64 bytes of text, ta then tb, whose bytes behind, fa then fb,
// are the same.
__attribute__((target(PTX_AVX2_TARGET))) inline uint64_t same_bytes(__m256i ta, __m256i tb,
                                                                    __m256i fa, __m256i fb) {
    return bits(_mm256_cmpeq_epi8(ta, fa), _mm256_cmpeq_epi8(tb, fb));
}

// The places of 64 bytes of text, ta then tb, whose bytes behind, fa then fb,
// are the same or convert, by a view that leaves the bytes below 128 as
// they are and sends none to a blank: one lookup of the view for both
// halves, but where both have a byte that differs in the same place.
__attribute__((target(PTX_AVX2_TARGET))) inline uint64_t plain_pairs(__m256i ta, __m256i tb,
                                                                     __m256i fa, __m256i fb,
                                                                     const ViewRows& v) {
    const __m256i sameA = _mm256_cmpeq_epi8(ta, fa);
    const auto a = static_cast<uint32_t>(_mm256_movemask_epi8(sameA));
    const auto b = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(tb, fb)));
    // A byte of 128 or more is no blank, nor its conversion: a place where
    // it converts pairs. (The lookup gives zero for the others.)
    const __m256i behind = where_not(sameA, fa, fb);
    const auto found = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_cmpeq_epi8(view_of<true>(v, behind), where_not(sameA, ta, tb)), behind)));
    const uint32_t pairsA = a | found;
    uint32_t pairsB = b | (a & found);
    if (const uint32_t both = ~a & ~b; both != 0) {
        pairsB |= both & static_cast<uint32_t>(_mm256_movemask_epi8(
                             _mm256_and_si256(_mm256_cmpeq_epi8(view_of<true>(v, fb), tb), fb)));
    }
    return uint64_t{pairsA} | uint64_t{pairsB} << 32;
}

// The file's line feeds as carriage returns, where the filter reads each
// of them as CR LF and drops the LF.
__attribute__((target(PTX_AVX2_TARGET))) inline __m256i returns_for_line_feeds(__m256i f) {
    return _mm256_xor_si256(f, _mm256_and_si256(line_feed_bytes(f), _mm256_set1_epi8('\n' ^ '\r')));
}

// 32 of the file's bytes as the text has them, but for their conversion.
template <bool returns>
__attribute__((target(PTX_AVX2_TARGET))) inline __m256i file_bytes(const uint8_t* p) {
    return returns ? returns_for_line_feeds(load32(p)) : load32(p);
}

// The places of 32 bytes, the first of which is place first of 64, from at
// on, all ones each.
__attribute__((target(PTX_AVX2_TARGET))) inline __m256i from_place(int first, std::size_t at) {
    const __m256i places = _mm256_add_epi8(
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31),
        _mm256_set1_epi8(static_cast<char>(first)));
    return _mm256_cmpgt_epi8(places, _mm256_set1_epi8(static_cast<char>(at) - 1));
}

// The text along the file's bytes, 64 of each a step, where they lie: the
// filter keeps the file's blanks but its line feeds, and converts the other
// bytes. A step whose bytes all are the same or convert needs no shuffle
// and no blank told from others (plain_pairs). Where the two first differ
// at a line feed of the file, which the text dropped from its line end,
// the rest of the step is paired again with the file's bytes one further
// on: every line end of a CR LF file costs about one more such lookup, and
// the file is not closed up first. With returns (the filter reads the
// file's lone line feeds as CR LF), a line feed of the file meets the
// text's carriage return as one. Elsewhere the step takes every rule
// (along_step), which a view that changes the lower half or sends a byte
// to a blank always needs.
template <bool plain, bool returns>
__attribute__((target(PTX_AVX2_TARGET))) PairingProgress pair_along_avx2_with(
    const uint8_t* t, std::size_t n, const uint8_t* f, std::size_t m, const ByteTable& view,
    uint8_t* out) {
    const ViewRows v = view_rows<plain>(view);
    std::size_t i = 0, j = 0, parted = 0;
    while (i + 64 <= n && j + 64 <= m) {
        if constexpr (plain) {
            const __m256i ta = load32(t + i), tb = load32(t + i + 32),
                          fa = file_bytes<returns>(f + j), fb = file_bytes<returns>(f + j + 32);
            uint64_t pairs = same_bytes(ta, tb, fa, fb);
            // The view is looked up only where a byte differs before the
            // next line feed of the file: most text needs it seldom.
            if (pairs != ~uint64_t{0} &&
                f[j + static_cast<std::size_t>(std::countr_zero(~pairs))] != '\n')
                pairs = plain_pairs(ta, tb, fa, fb, v);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), fa);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), fb);
            if (pairs == ~uint64_t{0}) {
                i += 64;
                j += 64;
                continue;
            }
            const auto at = static_cast<std::size_t>(std::countr_zero(~pairs));
            if (f[j + at] == '\n' && j + 65 <= m) {
                // Past the line feed, as far as the bytes are the same: a
                // byte that differs there starts the next step.
                const __m256i ga = file_bytes<returns>(f + j + 1),
                              gb = file_bytes<returns>(f + j + 33);
                const uint64_t further = same_bytes(ta, tb, ga, gb) | ((uint64_t{1} << at) - 1);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                    where_not(from_place(0, at), fa, ga));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32),
                                    where_not(from_place(32, at), fb, gb));
                const std::size_t to = further == ~uint64_t{0}
                                           ? 64
                                           : static_cast<std::size_t>(std::countr_zero(~further));
                i += to;
                j += to + 1;
                continue;
            }
        }
        const AlongStep s = along_step<plain>(t + i, f + j, v, out + i);
        if (!s.paired) {
            // In front of it, by the byte-at-a-time rules: the two run alike
            // up to there.
            const PairingProgress p =
                pair_along_portable(t + i, s.text + 1, f + j, m - j, view, out + i);
            return {i + p.text, j + p.file, parted};
        }
        ++parted;
        i += s.text;
        j += s.file;
    }
    const PairingProgress p = pair_along_portable(t + i, n - i, f + j, m - j, view, out + i);
    return {i + p.text, j + p.file, parted};
}

__attribute__((target(PTX_AVX2_TARGET))) PairingProgress pair_along_avx2(
    const uint8_t* t, std::size_t n, const uint8_t* f, std::size_t m, const ByteTable& view,
    uint8_t* out) {
    return plain_view(view) ? pair_along_avx2_with<true, false>(t, n, f, m, view, out)
                            : pair_along_avx2_with<false, false>(t, n, f, m, view, out);
}

__attribute__((target(PTX_AVX2_TARGET))) PairingProgress pair_along_returns_avx2(
    const uint8_t* t, std::size_t n, const uint8_t* f, std::size_t m, const ByteTable& view,
    uint8_t* out) {
    return plain_view(view) ? pair_along_avx2_with<true, true>(t, n, f, m, view, out)
                            : pair_along_avx2_with<false, true>(t, n, f, m, view, out);
}

#define PTX_AVX512_TARGET "avx2,popcnt,bmi2,avx512f,avx512bw,avx512vbmi,avx512vbmi2"

bool avx512_supported() {
    return avx2_supported() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
}

alignas(64) constexpr int8_t kBlankNibbles[64] = {PTX_BLANK_NIBBLES, PTX_BLANK_NIBBLES,
                                                  PTX_BLANK_NIBBLES, PTX_BLANK_NIBBLES};

__attribute__((target(PTX_AVX512_TARGET))) inline __mmask64 blanks_mask(__m512i v) {
    const __m512i nibbles = _mm512_load_si512(kBlankNibbles);
    return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(nibbles, v), v) |
           _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '));
}

// 64 bytes a step, closed up by one compress.
__attribute__((target(PTX_AVX512_TARGET))) std::size_t close_up_avx512(const uint8_t* p,
                                                                       std::size_t n, uint8_t* q) {
    std::size_t r = 0, w = 0;
    for (; r + 64 <= n; r += 64) {
        const __m512i v = _mm512_loadu_si512(p + r);
        const __mmask64 keep = ~blanks_mask(v);
        _mm512_storeu_si512(q + w, _mm512_maskz_compress_epi8(keep, v));
        w += static_cast<std::size_t>(std::popcount(static_cast<uint64_t>(keep)));
    }
    return w + close_up_avx2(p + r, n - r, q + w);
}

alignas(64) constexpr std::array<uint8_t, 128> kLowerHalf = [] {
    std::array<uint8_t, 128> a{};
    for (unsigned b = 0; b < 128; ++b) a[b] = static_cast<uint8_t>(b);
    return a;
}();

// One step of 64 bytes of text vt, of which in are the text's (all but in
// a token's last step) and keep pair with a file byte, the next of which
// are vf: writes the bytes behind in, or says where the first that does not
// pair is.
template <bool lowerAsItIs>
__attribute__((target(PTX_AVX512_TARGET))) inline __mmask64 pair_step(__m512i vt, __m512i vf,
                                                                      __mmask64 keep, __mmask64 in,
                                                                      __m512i v0, __m512i v1,
                                                                      __m512i v2, __m512i v3,
                                                                      uint8_t* out) {
    const __m512i behind = _mm512_mask_expand_epi8(vt, keep, vf);
    __mmask64 differ = _mm512_cmpneq_epi8_mask(behind, vt);
    if (differ != 0) {
        if constexpr (lowerAsItIs) {
            differ &= ~(_mm512_movepi8_mask(behind) &
                        _mm512_cmpeq_epi8_mask(_mm512_permutex2var_epi8(v2, behind, v3), vt));
        } else {
            const __m512i converted = _mm512_mask_blend_epi8(
                _mm512_movepi8_mask(behind), _mm512_permutex2var_epi8(v0, behind, v1),
                _mm512_permutex2var_epi8(v2, behind, v3));
            differ &= _mm512_cmpneq_epi8_mask(converted, vt);
        }
        if (differ != 0) return differ;
    }
    _mm512_mask_storeu_epi8(out, in, behind);
    return 0;
}

// The same 64 bytes of text a step, the file's bytes spread by one expand,
// and the last step's text and file bytes loaded under a mask, so that a
// token's end costs no narrower loop. The view is in registers and looked up
// for 64 bytes at once; every code page's leaves the bytes below 128 as they
// are, and then only the upper half is looked up (lowerAsItIs).
template <bool lowerAsItIs>
__attribute__((target(PTX_AVX512_TARGET))) PairingProgress pair_avx512_with(
    const uint8_t* t, std::size_t n, const uint8_t* f, std::size_t m, const ByteTable& view,
    uint8_t* out) {
    const uint8_t* table = view.data();
    const __m512i v0 = _mm512_loadu_si512(table), v1 = _mm512_loadu_si512(table + 64),
                  v2 = _mm512_loadu_si512(table + 128), v3 = _mm512_loadu_si512(table + 192);
    std::size_t i = 0, j = 0;
    __mmask64 differ = 0;
    while (i + 64 <= n && j + 64 <= m) {
        const __m512i vt = _mm512_loadu_si512(t + i);
        const __mmask64 keep = ~blanks_mask(vt);
        if ((differ = pair_step<lowerAsItIs>(vt, _mm512_loadu_si512(f + j), keep, ~__mmask64{0}, v0,
                                             v1, v2, v3, out + i)) != 0)
            break;
        i += 64;
        j += static_cast<std::size_t>(std::popcount(static_cast<uint64_t>(keep)));
    }
    if (differ == 0 && i < n && i + 64 > n) {
        // The token's last bytes under a mask: past its end the text is
        // zeros, which take no file byte.
        const __mmask64 in = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n - i));
        const __m512i vt = _mm512_maskz_loadu_epi8(in, t + i);
        const __mmask64 keep = ~blanks_mask(vt);
        const auto taken = static_cast<std::size_t>(std::popcount(static_cast<uint64_t>(keep)));
        if (taken <= m - j) {
            const __mmask64 have =
                _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(std::min<std::size_t>(m - j, 64)));
            if ((differ = pair_step<lowerAsItIs>(vt, _mm512_maskz_loadu_epi8(have, f + j), keep, in,
                                                 v0, v1, v2, v3, out + i)) == 0)
                return {n, j + taken};
        }
    }
    if (differ != 0) {
        // In front of it, by the byte-at-a-time rules.
        const auto at = static_cast<std::size_t>(std::countr_zero(static_cast<uint64_t>(differ)));
        const PairingProgress p = pair_portable(t + i, at + 1, f + j, m - j, view, out + i);
        return {i + p.text, j + p.file};
    }
    // Near the end of the file's bytes.
    const PairingProgress p = pair_portable(t + i, n - i, f + j, m - j, view, out + i);
    return {i + p.text, j + p.file};
}

__attribute__((target(PTX_AVX512_TARGET))) PairingProgress pair_avx512(
    const uint8_t* t, std::size_t n, const uint8_t* f, std::size_t m, const ByteTable& view,
    uint8_t* out) {
    const __m512i lower0 = _mm512_load_si512(kLowerHalf.data()),
                  lower1 = _mm512_load_si512(kLowerHalf.data() + 64);
    const bool lowerAsItIs =
        (_mm512_cmpneq_epi8_mask(_mm512_loadu_si512(view.data()), lower0) |
         _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(view.data() + 64), lower1)) == 0;
    return lowerAsItIs ? pair_avx512_with<true>(t, n, f, m, view, out)
                       : pair_avx512_with<false>(t, n, f, m, view, out);
}

#endif

constexpr PairingKernel kKernels[] = {
#ifdef PTX_PAIRING_X86
    {"avx512", avx512_supported, close_up_avx512, pair_avx512, nullptr, nullptr, nullptr},
    {"avx2", avx2_supported, close_up_avx2, pair_avx2, close_up_line_feeds_avx2, pair_along_avx2,
     pair_along_returns_avx2},
#endif
    {"portable", anywhere, close_up_portable, pair_portable, close_up_line_feeds_portable,
     pair_along_portable, pair_along_portable},
};

const PairingKernel* widest() {
    for (const auto& k : kKernels) {
        if (k.supported()) return &k;
    }
    return &kKernels[std::size(kKernels) - 1];
}

std::atomic<const PairingKernel*>& in_use() {
    static std::atomic<const PairingKernel*> kernel{widest()};
    return kernel;
}

}  // namespace

std::span<const PairingKernel> pairing_kernels() { return kKernels; }

const PairingKernel& pairing_kernel() { return *in_use().load(std::memory_order_relaxed); }

const PairingKernel& use_pairing_kernel(const PairingKernel& kernel) {
    return *in_use().exchange(&kernel, std::memory_order_relaxed);
}

}  // namespace ptx::host
