/*
 * Answers code page questions from the fixed tables of ptx::plat. Fourteen DOS pages are listed
 * and paired, but characters are held for 437 and 1252 only and an OEM to ANSI table for 437 only.
 * A page that is_dos_code_page accepts can therefore still yield nullptr, and callers must test
 * for it.
 */
#include "encoding/code_pages.h"

#include <algorithm>

#include "code_page.h"

namespace ptx::host {

namespace {

constexpr uint16_t kDosCodePages[] = {437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869};

// Taking the array by reference fixes its length, so a table without exactly 256 entries does not
// compile.
UnicodeTable widen(const uint16_t (&table)[256], bool c1Undefined) {
    UnicodeTable t{};
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = table[b];
        // A C1 control stands for a byte the code page leaves undefined.
        t[b] = c1Undefined && cp >= 0x80 && cp < 0xA0 ? U'\uFFFD' : cp;
    }
    return t;
}

}  // namespace

std::span<const uint16_t> dos_code_pages() { return kDosCodePages; }

bool is_dos_code_page(uint16_t codePage) {
    return std::find(std::begin(kDosCodePages), std::end(kDosCodePages), codePage) != std::end(kDosCodePages);
}

const UnicodeTable* code_page_unicode(uint16_t codePage) {
    // Both tables are built on the first call, whichever page it asks for, and live until the
    // process ends.
    static const UnicodeTable oem437 = widen(ptx::plat::kOemToUnicode, false);
    static const UnicodeTable ansi1252 = widen(ptx::plat::kAnsiToUnicode, true);
    switch (codePage) {
    case 437: return &oem437;
    case 1252: return &ansi1252;
    default: return nullptr;
    }
}

// Each page in kDosCodePages has a case here; one added there alone would pair with 0.
uint16_t paired_ansi_code_page(uint16_t dosCodePage) {
    switch (dosCodePage) {
    case 437:
    case 850:
    case 860:
    case 861:
    case 863:
    case 865: return 1252;
    case 852: return 1250;
    case 855:
    case 866: return 1251;
    case 737:
    case 869: return 1253;
    case 857: return 1254;
    case 862: return 1255;
    case 775: return 1257;
    default: return 0;
    }
}

const ByteTable* oem_to_ansi_table(uint16_t dosCodePage) {
    static const ByteTable oem437 = [] {
        ByteTable t{};
        std::copy(std::begin(ptx::plat::kOemToAnsi), std::end(ptx::plat::kOemToAnsi), t.begin());
        return t;
    }();
    return dosCodePage == 437 ? &oem437 : nullptr;
}

// Takes what paired_ansi_code_page returns: 866 pairs with 1251, which gives 204, and an unpaired
// page's 0 gives 0.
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
