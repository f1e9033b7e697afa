#include "writers/string_marks.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace ptx::host {

namespace {

// The bits of 64 bytes at p: which are carriage returns, and which differ
// from the bytes at o. (SSE2, which every x86-64 has: the pass is bound by
// bringing the bytes in, not by its steps.)
inline uint64_t returns_of(const uint8_t* p) {
#if defined(__x86_64__) || defined(__i386__)
    const __m128i cr = _mm_set1_epi8('\r');
    uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr)))) << (16 * k);
    }
    return m;
#else
    uint64_t m = 0;
    for (int k = 0; k < 64; ++k) m |= static_cast<uint64_t>(p[k] == '\r') << k;
    return m;
#endif
}

inline uint64_t differences_of(const uint8_t* p, const uint8_t* o) {
#if defined(__x86_64__) || defined(__i386__)
    uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 16 * k));
        m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * k);
    }
    return ~m;
#else
    uint64_t m = 0;
    for (int k = 0; k < 64; ++k) m |= static_cast<uint64_t>(p[k] != o[k]) << k;
    return m;
#endif
}

}  // namespace

void mark_string(std::span<const uint8_t> text, std::span<const uint8_t> original, StringMarks& marks) {
    const uint8_t* p = text.data();
    const uint8_t* o = original.data();
    const std::size_t n = text.size();
    const std::size_t known = std::min(n, original.size());
    const std::size_t words = (n + 63) / 64;
    if (marks.returns.size() < words) {
        marks.returns.resize(words);
        marks.differences.resize(words);
    }
    uint64_t* returns = marks.returns.data();
    uint64_t* differences = marks.differences.data();
    std::size_t w = 0;
    for (; 64 * w + 64 <= known; ++w) {
        returns[w] = returns_of(p + 64 * w);
        differences[w] = differences_of(p + 64 * w, o + 64 * w);
    }
    for (; 64 * w < n; ++w) {
        // Past the file's bytes; the block they end in, and the string's
        // last bytes, in blocks of their own (nothing past them is read).
        alignas(16) uint8_t tp[64] = {}, to[64] = {};
        const uint8_t* block = p + 64 * w;
        if (64 * w + 64 > n) {
            std::memcpy(tp, block, n - 64 * w);
            block = tp;
        }
        returns[w] = returns_of(block);
        const std::size_t knownLeft = known - std::min(known, 64 * w);
        differences[w] = 0;
        if (knownLeft > 0) {
            std::memcpy(to, o + 64 * w, knownLeft);
            differences[w] = differences_of(block, to) & (~0ull >> (64 - knownLeft));
        }
    }
}

}  // namespace ptx::host
