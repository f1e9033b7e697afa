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
    const ByteTable* view = oem_to_ansi_table(choice.moduleOem);
    if (choice.moduleOem == choice.moduleAnsi) {
        choice.moduleView = identity();
    } else if (view != nullptr && choice.moduleOem == 437) {
        choice.moduleView = *view;
    } else {
        // The module converts as it does by default.
        choice.moduleOem = 437;
        choice.moduleAnsi = 1252;
        choice.moduleView = *oem_to_ansi_table(437);
        if (choice.text.fileCodePage != kUtf8CodePage) choice.text.ansiCodePage = 1252;
    }
    (void)set_;
    (void)api_;
}

ModuleCodePages::~ModuleCodePages() = default;

}  // namespace ptx::host
