// The text loop's common case, made fast: the bytes that need no decision go
// from the block to the host's buffer many at a time.
#include "plain_runs.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_codes.h"
#include "character_source.h"
#include "marked_runs.h"
#include "scan_kernels.h"

namespace ptx::filter {
namespace {

using namespace bytes;

// Bytes at which the pass must look with every option off: LF (dropped) and
// '<' (the tag rule near the end of the buffer).
constexpr std::array<bool, 256> makeStops() {
    std::array<bool, 256> stops{};
    stops[LF] = true;
    stops[LT] = true;
    return stops;
}
constexpr auto kStops = makeStops();

// Off, the text loop takes every character itself.
bool plainRuns = true;

// Copies n bytes, n below 16, in at most two overlapping moves each way.
inline void copyShort(uint8_t* dst, const uint8_t* src, int n) {
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else {
        for (int i = 0; i < n; ++i) dst[i] = src[i];
    }
}

// Non-zero when some byte of word equals value; the lowest set bit marks the
// first such byte exactly (bits above it may be set by the borrow).
constexpr uint64_t hasByte(uint64_t word, uint8_t value) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const uint64_t x = word ^ (kOnes * value);
    return (x - kOnes) & ~x & kHighs;
}


// With every option off nothing reads tabsThisLine, and the run bookkeeping
// (bTwoSpaces, bThreeSpaces) only feeds it, so the pass is a copy that drops
// LFs: the text is the same, the bookkeeping is not kept.
uint8_t* copyUncountedRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    const uint8_t* const start = ptx::filter::fileBufCursor(pState);
    const uint8_t* src = start;
    const uint8_t* const srcEnd = start + pState->fileBufCnt;
    const bool* const stop = kStops.data();
    const WideCopy wideCopy = activeScanKernel().copyKeepingCR;

    for (;;) {
        if (wideCopy) wideCopy(src, srcEnd, lpBuf, lpEnd);
#if defined(__SSE2__)
        // Sixteen bytes at a time; the first marked byte needs a look, and
        // only the bytes before it are copied.
        if (srcEnd - src >= 16 && lpEnd - lpBuf >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(LF)),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8(LT)));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
            if (mask == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(lpBuf), bytes);
                src += 16;
                lpBuf += 16;
                continue;
            }
            const int before = __builtin_ctz(mask);
            copyShort(lpBuf, src, before);
            src += before;
            lpBuf += before;
        } else
#endif
        if (srcEnd - src >= 8 && lpEnd - lpBuf >= 8) {
            // Eight bytes at a time; the lowest marked byte of a word is the
            // first that needs a look.
            uint64_t word;
            std::memcpy(&word, src, sizeof word);
            uint64_t found = hasByte(word, LF) | hasByte(word, LT);
            if (found == 0) {
                std::memcpy(lpBuf, &word, sizeof word);
                src += 8;
                lpBuf += 8;
                continue;
            }
            const int before = __builtin_ctzll(found) >> 3;
            copyShort(lpBuf, src, before);
            src += before;
            lpBuf += before;
        } else {
            while (src < srcEnd && lpBuf < lpEnd && !stop[*src]) *lpBuf++ = *src++;
            if (src == srcEnd || lpBuf == lpEnd) break;
        }
        // At a byte that needs a look.
        const uint8_t ch = *src;
        if (ch == LF) {
            ++src;
        } else if (ch == LT && lpEnd - lpBuf > kTagReach) {
            *lpBuf++ = LT;
            ++src;
        } else {
            break;  // a tag near the end
        }
        if (src == srcEnd || lpBuf == lpEnd) break;
    }
    // Every byte taken was copied or dropped (LF): the
    // last of them is the last character handled.
    const auto taken = static_cast<uint16_t>(src - start);
    if (taken > 0) pState->lastChar = src[-1];
    pState->pFileBuf = static_cast<uint16_t>(pState->pFileBuf + taken);
    pState->fileBufCnt = static_cast<int16_t>(pState->fileBufCnt - taken);
    return lpBuf;
}

}  // namespace

// Kept out of line, so that the loop's own variables do not crowd the
// pass's registers.
[[gnu::noinline]] uint8_t* copyPlainRun(ImportState* pState, uint8_t* lpBuf, uint8_t* lpEnd) {
    if (!plainRuns) return lpBuf;
    if (pState->bStripCR || pState->bTablesLists || pState->bSpacesWithTab) {
        return copyMarkedRun(pState, lpBuf, lpEnd);
    }
    return copyUncountedRun(pState, lpBuf, lpEnd);
}

bool setPlainRuns(bool on) {
    const bool was = plainRuns;
    plainRuns = on;
    return was;
}

}  // namespace ptx::filter
