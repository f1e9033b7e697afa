/*
 * Asks the form function about all 256 byte values, once per view, and packs the answers into that
 * view's escape table.
 */
#include "writers/escape_views.h"

namespace ptx::host {

namespace {

EscapeTable make_view(const ByteCharacters& chars, const FormFunction& form, std::array<bool, 256> stops,
                      const LiteralBytes& literal) {
    // The views point into these strings, which must live until make_escape_table has copied their
    // bytes.
    std::array<std::string, 256> forms;
    std::array<std::string_view, 256> views;
    stops[kCtrlZ] = true;
    for (int b = 0; b < 256; ++b) {
        const auto u = static_cast<uint8_t>(b);
        if (chars.unicode[u] == kUtf8Byte) stops[u] = true;
        // Stop bytes need a form too: write_escaped writes a held Ctrl-Z from it once text
        // follows.
        forms[u] = form(u, chars.unicode[u], chars.ansi[u]);
        views[u] = forms[u];
    }
    return make_escape_table(views, stops, literal);
}

}  // namespace

EscapeViews make_escape_views(const TextEncoding& encoding, const FormFunction& form,
                              const std::array<bool, 256>& stops, const LiteralBytes& literal) {
    EscapeViews v;
    const ByteCharacters payload = payload_characters(encoding);
    v.ansiCodePage = payload.ansiCodePage;
    v.payload = make_view(payload, form, stops, literal);
    // When this stays empty, TokenText::write sends the whole payload through the ANSI view.
    if (const auto original = original_characters(encoding)) v.original = make_view(*original, form, stops, literal);
    return v;
}

}  // namespace ptx::host
