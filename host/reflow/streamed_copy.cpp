/*
 * Copies bytes around the caches where the processor has SSE2 and with plain memcpy elsewhere. A
 * copy falls into a head up to a line boundary, whole streamed lines and a tail. Streamed stores
 * are weakly ordered, so a run of copies ends with one streamed_copy_done() before the release
 * that publishes them.
 */
#include "reflow/streamed_copy.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace ptx::host::reflow {

void streamed_copy(void* dst, const void* src, std::size_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
#if defined(__x86_64__) || defined(__i386__)
    // Whole 64-byte lines streamed; the parts of a line at either end (a
    // line shared with bytes written before, or after) stored as usual.
    constexpr std::size_t kLine = 64;
    // A destination 16 bytes into a line gives a head of 48; an aligned one gives 64 % 64 = 0.
    const std::size_t head = (kLine - reinterpret_cast<uintptr_t>(d) % kLine) % kLine;
    if (n >= head + kLine) {
        std::memcpy(d, s, head);
        d += head;
        s += head;
        n -= head;
        for (; n >= kLine; n -= kLine, d += kLine, s += kLine) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
            // The streaming store faults unless its destination is 16-byte aligned, which the head
            // ensures; the source may have any alignment.
            _mm_stream_si128(reinterpret_cast<__m128i*>(d), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + 48), e);
        }
    }
#endif
    // The tail of under 64 bytes, or the whole copy where nothing was streamed.
    std::memcpy(d, s, n);
}

void streamed_copy_done() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_sfence();
#endif
}

}  // namespace ptx::host::reflow
