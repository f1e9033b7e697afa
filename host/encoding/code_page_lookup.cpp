/*
 * Answers code page questions from the tables of ptx::cp, converted to the host's array types. The
 * two table lookups go through cached, which builds a table at its first request and keeps it for
 * the rest of the process, so callers may hold on to the pointers.
 */
#include "encoding/code_page_lookup.h"

#include <algorithm>
#include <map>
#include <optional>
#include <mutex>

#include "code_pages.h"

namespace ptx::host {

namespace {

constexpr uint16_t kDosCodePages[] = {437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869};

// A Windows page reads a byte it leaves undefined as the C1 control of the
// same number (or a private-use code point); documents show U+FFFD for it.
UnicodeTable widen(const ptx::cp::CodePage& page) {
    UnicodeTable t{};
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = page.to_unicode[b];
        // Only pages not marked oem are checked. A byte 0x81 mapped to U+0081 becomes U+FFFD,
        // while 0x80 mapped to U+20AC stays.
        const bool undefined = !page.oem && b >= 0x80 && ((cp >= 0x80 && cp < 0xA0) || (cp >= 0xE000 && cp < 0xF900));
        t[b] = undefined ? U'\uFFFD' : cp;
    }
    return t;
}

// Each call site passes its own lambda type and so gets its own mutex and map; equal keys in the
// two lookups do not clash. make runs with the lock held and must not come back to the same cache,
// or it would deadlock.
template <class Table, class Make>
const Table* cached(uint16_t key, Make&& make) {
    static std::mutex mutex;
    static std::map<uint16_t, std::optional<Table>> tables;
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = tables.find(key);
    // An unknown page is stored too, as an empty optional, so it is searched for only once.
    if (it == tables.end()) it = tables.emplace(key, make()).first;
    // The address stays valid as the map grows: std::map does not move its elements, and nothing
    // is erased here.
    return it->second ? &*it->second : nullptr;
}

}  // namespace

std::span<const uint16_t> dos_code_pages() { return kDosCodePages; }

bool is_dos_code_page(uint16_t codePage) {
    return std::find(std::begin(kDosCodePages), std::end(kDosCodePages), codePage) != std::end(kDosCodePages);
}

const UnicodeTable* code_page_unicode(uint16_t codePage) {
    return cached<UnicodeTable>(codePage, [codePage]() -> std::optional<UnicodeTable> {
        const ptx::cp::CodePage* page = ptx::cp::find_code_page(codePage);
        if (page == nullptr) return std::nullopt;
        return widen(*page);
    });
}

uint16_t paired_ansi_code_page(uint16_t dosCodePage) {
    const ptx::cp::OemAnsiPair* pair = ptx::cp::oem_ansi_pair_for(dosCodePage);
    return pair != nullptr ? pair->ansi : 0;
}

const ByteTable* oem_to_ansi_table(uint16_t dosCodePage) {
    return cached<ByteTable>(dosCodePage, [dosCodePage]() -> std::optional<ByteTable> {
        const ptx::cp::OemAnsiPair* pair = ptx::cp::oem_ansi_pair_for(dosCodePage);
        if (pair == nullptr) return std::nullopt;
        ByteTable t{};
        // Needs 256 readable entries behind the pointer, one for each byte value.
        std::copy(pair->oem_to_ansi, pair->oem_to_ansi + 256, t.begin());
        return t;
    });
}

// 0 is the answer for 1252 and for every page without a case, so callers cannot tell the two
// apart.
uint8_t rtf_charset(uint16_t ansiCodePage) {
    switch (ansiCodePage) {
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1257: return 186;
    default: return 0;
    }
}

}  // namespace ptx::host
