#include "encoding/encoding_choice.h"

#include "module/module_loader.h"

namespace ptx::host {

namespace {

ByteTable identity() {
    ByteTable t{};
    for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);
    return t;
}

EncodingChoice dos_choice(uint16_t codePage, bool ansi) {
    EncodingChoice c;
    c.text.fileCodePage = codePage;
    c.text.ansiCodePage = paired_ansi_code_page(codePage);
    c.text.glyphs = !ansi;
    c.moduleOem = codePage;
    c.moduleAnsi = c.text.ansiCodePage;
    return c;
}

}  // namespace

EncodingChoice choose_encoding(const std::string& /*path*/, const CodePageRequest& request) {
    return dos_choice(request.codePage != 0 ? request.codePage : 437, request.ansi);
}

ModuleCodePages::ModuleCodePages(const FilterApi& api, EncodingChoice& choice) : api_(api) {
    const bool custom = choice.moduleOem != 437 || choice.moduleAnsi != 1252;
    if (custom && api_.setCodePages != nullptr && api_.setCodePages(choice.moduleOem, choice.moduleAnsi) == 0) {
        set_ = true;
    } else {
        // The module converts as it does by default; the writers still show
        // the file's characters, only the ANSI forms are those of 437.
        choice.moduleOem = 437;
        choice.moduleAnsi = 1252;
        if (choice.text.fileCodePage != kUtf8CodePage) choice.text.ansiCodePage = 1252;
    }
    if (choice.moduleOem == choice.moduleAnsi) {
        choice.moduleView = identity();
    } else {
        choice.moduleView = *oem_to_ansi_table(choice.moduleOem);
    }
}

ModuleCodePages::~ModuleCodePages() {
    if (set_) api_.setCodePages(437, 1252);
}

}  // namespace ptx::host
