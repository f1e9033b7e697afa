/*
 * Settles how an input's bytes are read: a requested code page is taken as it is, otherwise the
 * file's first bytes are guessed from. The answer pairs what the writers decode with what the
 * module is set to, and may carry a note or a refusal for the user. ModuleCodePages then applies
 * the pair for as long as it lives and corrects the choice when the module does not take it, so
 * the choice is final only after that constructor has run.
 */
#include "encoding/encoding_choice.h"

#include "encoding/code_page_guess.h"
#include "import/file_head.h"
#include "module/module_loader.h"

namespace ptx::host {

namespace {

ByteTable identity() {
    ByteTable t{};
    for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);
    return t;
}

// The ANSI page goes into both halves of the choice, since the writers must read the filter's text
// by the same page the module converts it to.
EncodingChoice dos_choice(uint16_t codePage, bool ansi) {
    EncodingChoice c;
    c.text.fileCodePage = codePage;
    c.text.ansiCodePage = paired_ansi_code_page(codePage);
    c.text.glyphs = !ansi;
    c.moduleOem = codePage;
    c.moduleAnsi = c.text.ansiCodePage;
    return c;
}

std::string page_name(uint16_t codePage) {
    switch (codePage) {
    case 737: return "737 (Greek)";
    case 775: return "775 (Baltic)";
    case 850: return "850 (Western European)";
    case 852: return "852 (Central European)";
    case 855: return "855 (Cyrillic)";
    case 857: return "857 (Turkish)";
    case 860: return "860 (Portuguese)";
    case 861: return "861 (Icelandic)";
    case 862: return "862 (Hebrew)";
    case 863: return "863 (Canadian French)";
    case 865: return "865 (Nordic)";
    case 866: return "866 (Russian)";
    case 869: return "869 (Greek)";
    case 1252: return "Windows-1252";
    default: return std::to_string(codePage);
    }
}

}  // namespace

// A Windows-1252 file: the module's identity pair passes its bytes through.
EncodingChoice windows_choice(bool ansi) {
    EncodingChoice c;
    c.text.fileCodePage = 1252;
    c.text.ansiCodePage = 1252;
    c.text.glyphs = !ansi;
    c.moduleOem = 1252;
    c.moduleAnsi = 1252;
    return c;
}

EncodingChoice choose_encoding(const std::string& path, const CodePageRequest& request) {
    // A requested page needs no look at the file: the other overload returns before it touches the
    // empty head.
    if (request.codePage != 0) return choose_encoding(FileHead{}, request);
    return choose_encoding(read_file_head(path, kGuessSample), request);
}

EncodingChoice choose_encoding(const FileHead& head, const CodePageRequest& request) {
    if (request.codePage == 1252) return windows_choice(request.ansi);
    if (request.codePage != 0) return dos_choice(request.codePage, request.ansi);
    const CodePageGuess guess = guess_code_page(head.bytes, head.complete);
    if (guess.utf16) {
        EncodingChoice c = dos_choice(437, request.ansi);
        c.refusal = "UTF-16 text, which the filter cannot read: convert it to UTF-8 first "
                    "(iconv -f UTF-16 -t UTF-8)";
        return c;
    }
    if (guess.codePage == kUtf8CodePage) {
        // The filter's structure (line ends, blanks) comes through its
        // default view, which takes every UTF-8 byte for text; the writers
        // decode the file's own bytes.
        EncodingChoice c = dos_choice(437, false);
        // Only the writers' page becomes UTF-8; the module pair stays the one dos_choice gave for
        // 437.
        c.text.fileCodePage = kUtf8CodePage;
        c.note = std::string("UTF-8 text") + (guess.byteOrderMark ? " (with a byte-order mark)" : "") +
                 ", not a DOS file: imported with its own characters";
        if (request.ansi) {
            c.refusal = "UTF-8 text, not a DOS file: --ansi would garble its characters; import it without --ansi";
        }
        return c;
    }
    if (guess.codePage == 1252) {
        EncodingChoice c = windows_choice(request.ansi);
        c.note = "Windows-1252 text, not a DOS file: imported with its own characters (--codepage 437 if it is DOS text)";
        return c;
    }
    EncodingChoice c = dos_choice(guess.codePage, request.ansi);
    // A guess of 437 with no close rival leaves the note empty. With 850 close, the note offers
    // "437 or 850 (Western European)" and --codepage 850.
    if (guess.codePage != 437) {
        c.note = "taken as code page " + page_name(guess.codePage) + " (guessed from its text; --codepage 437 if wrong)";
    } else if (guess.close != 0) {
        c.note = "code page uncertain (437 or " + page_name(guess.close) + "): imported as 437; --codepage " +
                 std::to_string(guess.close) + " chooses the other";
    }
    return c;
}

ModuleCodePages::ModuleCodePages(const FilterApi& api, EncodingChoice& choice) : api_(api) {
    // The default pair needs no call, so set_ stays false and the destructor leaves the module
    // alone.
    const bool custom = choice.moduleOem != 437 || choice.moduleAnsi != 1252;
    // Zero from setCodePages means the pair was taken.
    if (custom && api_.setCodePages != nullptr && api_.setCodePages(choice.moduleOem, choice.moduleAnsi) == 0) {
        set_ = true;
    } else {
        // The module converts as it does by default; the writers still show
        // the file's characters, only the ANSI forms are those of 437.
        choice.moduleOem = 437;
        choice.moduleAnsi = 1252;
        if (choice.text.fileCodePage != kUtf8CodePage) choice.text.ansiCodePage = 1252;
    }
    // Equal halves, as in 1252 and 1252, mean no conversion, so each byte maps to itself. This
    // comes after the fallback above, so the view matches the pair really in force.
    if (choice.moduleOem == choice.moduleAnsi) {
        choice.moduleView = identity();
    } else {
        choice.moduleView = *oem_to_ansi_table(choice.moduleOem);
    }
}

ModuleCodePages::~ModuleCodePages() {
    // Runs through the reference kept in api_, so the FilterApi must outlive this object.
    if (set_) api_.setCodePages(437, 1252);
}

}  // namespace ptx::host
