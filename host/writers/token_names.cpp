/*
 * Answers questions about a raw token: the name of its code, how many bytes of a buffer are its
 * payload, and where the buffer's nonzero content ends. The functions keep no state, and both size
 * functions stay within the bufSize they are given.
 */
#include "writers/token_names.h"

#include <cstring>

#include "plaintx.h"

namespace ptx::host {

// Returns string literals, so the caller frees nothing and may keep the pointer.
const char* token_name(uint16_t code) {
    switch (code) {
    case IT_NULL: return "IT_NULL";
    case IT_FACE: return "IT_FACE";
    case IT_SIZE: return "IT_SIZE";
    case IT_LEADING: return "IT_LEADING";
    case IT_COLOR: return "IT_COLOR";
    case IT_GBL_KERNING: return "IT_GBL_KERNING";
    case IT_STYLE: return "IT_STYLE";
    case IT_LEFT_INDENT: return "IT_LEFT_INDENT";
    case IT_RIGHT_INDENT: return "IT_RIGHT_INDENT";
    case IT_FIRST_INDENT: return "IT_FIRST_INDENT";
    case IT_SPACE_BEFORE: return "IT_SPACE_BEFORE";
    case IT_SPACE_AFTER: return "IT_SPACE_AFTER";
    case IT_JUSTIFICATION: return "IT_JUSTIFICATION";
    case IT_LANGUAGE: return "IT_LANGUAGE";
    case IT_HYPHENATION: return "IT_HYPHENATION";
    case IT_PAIR_KERNING: return "IT_PAIR_KERNING";
    case IT_TAB_RULER: return "IT_TAB_RULER";
    case IT_STRING: return "IT_STRING";
    case IT_KEEP_TOGETHER: return "IT_KEEP_TOGETHER";
    case IT_END_KEEP: return "IT_END_KEEP";
    case IT_DATA_RUN: return "IT_DATA_RUN";
    case IT_BOUNDS: return "IT_BOUNDS";
    case IT_OFFSET: return "IT_OFFSET";
    case IT_BEGIN_FOOTNOTE: return "IT_BEGIN_FOOTNOTE";
    case IT_END_FOOTNOTE: return "IT_END_FOOTNOTE";
    case IT_BEGIN_PICT: return "IT_BEGIN_PICT";
    case IT_END_PICT: return "IT_END_PICT";
    case IT_BEGIN_MACPICT: return "IT_BEGIN_MACPICT";
    case IT_END_MACPICT: return "IT_END_MACPICT";
    case IT_BEGIN_METAFILE: return "IT_BEGIN_METAFILE";
    case IT_END_METAFILE: return "IT_END_METAFILE";
    case IT_BEGIN_PAINT: return "IT_BEGIN_PAINT";
    case IT_END_PAINT: return "IT_END_PAINT";
    case IT_BEGIN_WINBITMAP: return "IT_BEGIN_WINBITMAP";
    case IT_END_WINBITMAP: return "IT_END_WINBITMAP";
    case IT_TIFF_FILE: return "IT_TIFF_FILE";
    case IT_BEGIN_PSCRIPT: return "IT_BEGIN_PSCRIPT";
    case IT_END_PSCRIPT: return "IT_END_PSCRIPT";
    case IT_HARD_BREAK: return "IT_HARD_BREAK";
    case IT_USE_FORMAT: return "IT_USE_FORMAT";
    case IT_ERROR: return "IT_ERROR";
    case IT_END_OF_FILE: return "IT_END_OF_FILE";
    case IT_MULTIPLE: return "IT_MULTIPLE";
    case IT_HANG_HERE: return "IT_HANG_HERE";
    case IT_CHANGE_RIGHT_INDENT: return "IT_CHANGE_RIGHT_INDENT";
    case IT_FACE_NAME_TABLE: return "IT_FACE_NAME_TABLE";
    case IT_CHANGE_LEFT_INDENT: return "IT_CHANGE_LEFT_INDENT";
    case IT_CHANGE_FIRST_INDENT: return "IT_CHANGE_FIRST_INDENT";
    case IT_CHANGE_TAB_RULER: return "IT_CHANGE_TAB_RULER";
    case IT_CHANGE_JUSTIFICATION: return "IT_CHANGE_JUSTIFICATION";
    case IT_SMARTQUOTES: return "IT_SMARTQUOTES";
    case IT_MSW3_STYLE: return "IT_MSW3_STYLE";
    case IT_MSW3_PARASTYLE: return "IT_MSW3_PARASTYLE";
    case IT_MSW3_SUPERSUB: return "IT_MSW3_SUPERSUB";
    case IT_FOOTNOTE: return "IT_FOOTNOTE";
    case IT_INDEX_KEYWORD: return "IT_INDEX_KEYWORD";
    case IT_KEEP_FOLLOW: return "IT_KEEP_FOLLOW";
    case IT_END_KEEP_FOLLOW: return "IT_END_KEEP_FOLLOW";
    case IT_BEGIN_FORMAT: return "IT_BEGIN_FORMAT";
    case IT_END_FORMAT: return "IT_END_FORMAT";
    case IT_PARENT_FORMAT: return "IT_PARENT_FORMAT";
    case IT_NEXT_FORMAT: return "IT_NEXT_FORMAT";
    case IT_DEFAULT: return "IT_DEFAULT";
    case IT_9999: return "IT_9999";
    // Codes without a case share this name, so a caller that must tell them apart needs the number
    // as well.
    default: return "IT_UNKNOWN";
    }
}

// A string's length is found from its content, while the size for any other code comes from
// plaintx_payload_size, cut to the buffer.
std::size_t payload_size(uint16_t code, const uint8_t* buffer, std::size_t bufSize) {
    if (code == IT_STRING) {
        // The payload ends before the first zero: "one" followed by a zero and more bytes gives 3.
        // With no zero in reach the whole buffer counts.
        const void* zero = std::memchr(buffer, 0, bufSize);
        return zero != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - buffer) : bufSize;
    }
    const std::size_t fixed = plaintx_payload_size(code);
    // A host never reads past the buffer it handed over.
    return fixed < bufSize ? fixed : bufSize;
}

// Finds the end of the last nonzero byte, so zeros inside the content are kept: 'a', 0, 'b', 0, 0
// gives 3, where payload_size for a string would give 1. An all-zero or empty buffer gives 0.
std::size_t string_extent(const uint8_t* buffer, std::size_t bufSize) {
    // A word at a time over the zeros: a short token leaves most of a large
    // buffer zero.
    std::size_t n = bufSize;
    // In a 16-byte buffer holding three letters, the last word is zero and n drops to 8; the next
    // word is not, so the byte loop goes on from 8 down to 3.
    while (n >= 8) {
        uint64_t word;
        // buffer + n - 8 need not be aligned for a 64-bit read, which memcpy allows.
        std::memcpy(&word, buffer + n - 8, sizeof word);
        if (word != 0) break;
        n -= 8;
    }
    while (n > 0 && buffer[n - 1] == 0) --n;
    return n;
}

}  // namespace ptx::host
