// The AVX2 expansion. A step stores its 64 file bytes as two halves, each
// where it lands in the view (after the CRs made before it), then writes the
// CR of each lone LF and, behind it, the 32 file bytes from the LF on: the
// bytes after a lone LF move up one place, as far as the half's end. The
// work follows the lone LFs found rather than each 8 bytes, and the usual
// one to three a step take no branch, so lines of any length cost about
// the same. The last view bytes of a call, where a whole store would pass the
// room, are made the same way in a buffer of their own and copied.
#include "lf_expand_avx2.h"

#if defined(PTX_HAVE_LF_EXPAND_AVX2)

#include <immintrin.h>

#include <cstring>

namespace ptx::plat {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

#define PTX_LF_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

// A step takes 64 file bytes. It reads raw[-1, kReadAhead) around them (a
// move reads the 32 bytes from a lone LF on, the step's next byte standing
// in for a missing one) and writes out[0, kWriteAhead): 128 view bytes at
// most, and a move's 32 bytes from the last CR among them. What it writes
// past its own view bytes stands for view bytes still to come, at most
// kPastView of them: they are written again before the expansion returns.
constexpr std::size_t kStep = 64;
constexpr std::size_t kReadAhead = kStep + 32 + 4;
constexpr std::size_t kWriteAhead = 2 * kStep + 32;
constexpr std::size_t kPastView = 35;  // a missing third LF: its CR and move
static_assert(kReadAhead - kStep >= kPastView);

// The lone LFs of the 32 bytes v at p, p[-1] being the byte before them.
PTX_LF_AVX2 inline uint32_t lone_lfs(const uint8_t* p, __m256i v) {
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i lf = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kLf)));
    const __m256i cr = _mm256_cmpeq_epi8(before, _mm256_set1_epi8(static_cast<char>(kCr)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(cr, lf)));
}

// The same for the first bytes of a call, whose byte before is known only
// as afterCr: v moved up one byte within the register.
PTX_LF_AVX2 inline uint32_t lone_lfs_first(__m256i v, bool afterCr) {
    const __m256i low = _mm256_permute2x128_si256(v, v, 0x08);  // 0, then v's low half
    const __m256i before = _mm256_alignr_epi8(v, low, 15);      // byte 0 is zero
    const __m256i lf = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kLf)));
    const __m256i cr = _mm256_cmpeq_epi8(before, _mm256_set1_epi8(static_cast<char>(kCr)));
    const auto lone = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(cr, lf)));
    return lone & ~static_cast<uint32_t>(afterCr ? 1 : 0);
}

// Where the expansion stands: file bytes used, view bytes made.
struct Cursor {
    std::size_t i = 0;
    std::size_t len = 0;
};

// Writes the CR of the k-th lone LF of a step (from 0), at its file byte j,
// and moves the 32 file bytes from the LF on one place up behind it.
PTX_LF_AVX2 inline void make_cr(const uint8_t* raw, uint8_t* out, std::size_t j, std::size_t k) {
    out[j + k] = kCr;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j + k + 1),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + j)));
}

// One step: each half of the 64 file bytes stored where it lands, then, in
// order, the CR of each lone LF with the bytes up to the half's end moved
// behind it. The first three lone LFs cost no branch, being written whether
// or not the step has them (a missing one writes past the step's view
// bytes, where the next step writes again); a step with more takes a loop.
// Text lines are short enough that one 64-byte step in six has a third, and
// the mispredicted loop it took cost more than the always-written move.
PTX_LF_AVX2 inline Cursor step(const uint8_t* raw, uint8_t* out, Cursor c, uint32_t low) {
    const uint8_t* const r = raw + c.i;
    uint8_t* const o = out + c.len;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 32));
    const uint32_t high = lone_lfs(r + 32, w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
    const auto lowCount = static_cast<std::size_t>(_mm_popcnt_u64(low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 + lowCount), w);
    uint64_t lone = low | (static_cast<uint64_t>(high) << 32);
    const auto count = static_cast<std::size_t>(_mm_popcnt_u64(lone));
    make_cr(r, o, static_cast<std::size_t>(_tzcnt_u64(lone)), 0);
    lone = _blsr_u64(lone);
    make_cr(r, o, static_cast<std::size_t>(_tzcnt_u64(lone)), 1);
    lone = _blsr_u64(lone);
    make_cr(r, o, static_cast<std::size_t>(_tzcnt_u64(lone)), 2);
    lone = _blsr_u64(lone);
    if (__builtin_expect(lone != 0, 0)) {
        for (std::size_t k = 3; lone != 0; lone = _blsr_u64(lone), ++k) {
            make_cr(r, o, static_cast<std::size_t>(_tzcnt_u64(lone)), k);
        }
    }
    return {c.i + kStep, c.len + kStep + count};
}

// Steps from c while one starts before iEnd and len is below lenEnd.
// raw[i - 1] is readable unless first, when afterCr stands for it. The
// caller keeps raw[i - 1, i + kReadAhead) readable and out[len, len +
// kWriteAhead) writable for every step it allows.
PTX_LF_AVX2 Cursor expand_steps(const uint8_t* raw, uint8_t* out, Cursor c, std::size_t iEnd,
                                std::size_t lenEnd, bool first, bool afterCr) {
    if (first && c.i < iEnd && c.len < lenEnd) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + c.i));
        c = step(raw, out, c, lone_lfs_first(v, afterCr));
    }
    while (c.i < iEnd && c.len < lenEnd) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + c.i));
        c = step(raw, out, c, lone_lfs(raw + c.i, v));
    }
    return c;
}

// The view bytes left to make when fewer than kWriteAhead fit, or the file
// bytes left when fewer than kReadAhead remain: the same steps into a buffer
// of their own, as many of their bytes copied as fit. Only the step in which
// the file bytes or the room run out is looked at LF by LF, to find where
// its view bytes stop: the last bytes of every read cost a step or two, not
// a count of all of them.
PTX_LF_AVX2 LfExpanded expand_last(const uint8_t* raw, std::size_t avail, uint8_t* out,
                                   std::size_t room, std::size_t i, std::size_t len, bool afterCr) {
    const bool crBefore = i > 0 ? raw[i - 1] == kCr : afterCr;
    if (i == avail || len == room) return {i, len, crBefore, false};
    const std::size_t left = room - len;
    // Each file byte makes a view byte or two, so no more than `left` of
    // them are used. Either count is below a step's reach here.
    const std::size_t use = avail - i < left ? avail - i : left;
    constexpr std::size_t kMost = kWriteAhead;
    constexpr std::size_t kRead = kMost + kReadAhead;  // the steps over `use` bytes read this far

    // The file bytes, read where they are when enough follow them, else from
    // a copy with zeros after them (neither CR nor LF: they make no CR).
    alignas(32) uint8_t copy[1 + kRead];
    const uint8_t* src = raw + i;
    if (i == 0 || avail - i < kRead) {
        std::memset(copy, 0, sizeof copy);
        copy[0] = crBefore ? kCr : 0;
        std::memcpy(copy + 1, raw + i, use);
        src = copy + 1;
    }
    alignas(32) uint8_t made[kMost + kWriteAhead];
    Cursor c;
    for (;;) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + c.i));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + c.i + 32));
        const uint32_t low = lone_lfs(src + c.i, v);
        const uint64_t lone = low | (static_cast<uint64_t>(lone_lfs(src + c.i + 32, w)) << 32);
        // This step's share of src[0, use) and of its view.
        const std::size_t fileLeft = use - c.i;
        const uint64_t mine = fileLeft < kStep ? _bzhi_u64(lone, static_cast<unsigned>(fileLeft)) : lone;
        const std::size_t viewEnd =
            c.len + (fileLeft < kStep ? fileLeft : kStep) + static_cast<std::size_t>(_mm_popcnt_u64(mine));
        const Cursor at = c;
        c = step(src, made, c, low);
        if (viewEnd <= left) {
            if (fileLeft > kStep) continue;
            std::memcpy(out + len, made, viewEnd);
            return {i + use, len + viewEnd, src[use - 1] == kCr, false};
        }
        // The room ends among this step's view bytes: the file bytes among
        // those that fit, and the LF of a CR that is the last of them. The
        // k-th lone LF of the step, at its file byte j, has its CR at j + k.
        const std::size_t fit = left - at.len;
        std::size_t crs = 0;
        bool half = false;
        for (uint64_t m = mine; m != 0; m = _blsr_u64(m)) {
            const std::size_t place = static_cast<std::size_t>(_tzcnt_u64(m)) + crs;
            if (place >= fit) break;
            ++crs;
            half = place == fit - 1;
        }
        std::memcpy(out + len, made, left);
        const std::size_t taken = at.i + fit - crs + (half ? 1 : 0);
        return {i + taken, room, !half && src[taken - 1] == kCr, half};
    }
}

}  // namespace

bool lf_expand_avx2_supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

PTX_LF_AVX2 LfExpanded lf_expand_avx2(const uint8_t* raw, std::size_t avail, uint8_t* out,
                                      std::size_t room, bool afterCr) {
    Cursor c;
    if (avail >= kReadAhead && room >= kWriteAhead) {
        c = expand_steps(raw, out, c, avail - kReadAhead + 1, room - kWriteAhead + 1, true,
                         afterCr);
    }
    return expand_last(raw, avail, out, room, c.i, c.len, afterCr);
}

PTX_LF_AVX2 std::size_t lf_lone_count_avx2(const uint8_t* raw, std::size_t n, bool afterCr) {
    std::size_t lone = 0;
    std::size_t i = 0;
    if (n >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw));
        lone += static_cast<std::size_t>(_mm_popcnt_u32(lone_lfs_first(v, afterCr)));
        i = 32;
    }
    for (; n - i >= 32; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + i));
        lone += static_cast<std::size_t>(_mm_popcnt_u32(lone_lfs(raw + i, v)));
    }
    const bool crBefore = i > 0 ? raw[i - 1] == kCr : afterCr;
    return lone + lf_lone_count_portable(raw + i, n - i, crBefore);
}

}  // namespace ptx::plat

#endif
