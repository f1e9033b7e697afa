/*
 * Turns finished preview rows, or the totals of several option sets, into complete HTML pages held
 * in one string. Both renderers embed the same stylesheet and append markup from top to bottom,
 * passing the caller's text through one escaping step on its way in. Small helpers map a line
 * end's decision to a colour class, a symbol and a data attribute, so that the legend, the mark
 * column and the row attributes agree. Nothing is kept between calls, so pages can be rendered in
 * any order, and linking them is left to the addresses the caller supplies.
 */
#include "preview/preview_page.h"

#include <array>

#include "import/ansi_text.h"

namespace ptx::host {

namespace {

// The screen is drawn in GNU Unifont, whose half-width glyphs are those of
// the VGA's 8x16 font; at 16 pixels it is pixel for pixel that screen, and
// box drawing meets across rows because a row is exactly 16 pixels high.
// The font is the system's own (the fonts-unifont package): the page loads
// nothing from anywhere.
constexpr const char* kStyle = R"css(
@font-face { font-family: "DOS screen"; src: local("Unifont"), local("Unifont Regular"); }
* { box-sizing: border-box; }
body { margin: 0; background: #e8e8e4; color: #1d1d1d; font: 14px/1.35 system-ui, sans-serif; }
header { position: sticky; top: 0; z-index: 1; background: #fafaf7; border-bottom: 1px solid #bbb;
         padding: 6px 12px; display: flex; flex-wrap: wrap; gap: 4px 18px; align-items: baseline; }
header h1 { font-size: 15px; margin: 0; }
.legend span, .mark { white-space: nowrap; }
nav a, nav span { margin-right: 10px; }
.k-keep { color: #1f4fa8; } .k-join { color: #1d7a36; } .k-nospace { color: #b25400; } .k-unknown { color: #c0171c; }
main { padding: 8px 12px 40px; }
.row { display: grid; grid-template-columns: 4.5em max-content 14.5em minmax(44em, 1fr); align-items: start; }
.row:target .no, .row:hover .no { background: #ffe680; }
.no { font: 12px/16px ui-monospace, monospace; color: #777; text-align: right; padding-right: 6px;
      text-decoration: none; }
.dos { margin: 0; width: 80ch; min-height: 16px; overflow: hidden; background: #000; color: #aaa;
       font: 16px/16px "DOS screen", "Unifont", monospace; white-space: pre; }
.mark { font: 12px/16px system-ui, sans-serif; padding: 0 6px; border-left: 4px solid currentColor;
        overflow: hidden; text-overflow: ellipsis; }
.mark.k-unknown { background: #fde3e3; }
.doc { margin: 0; padding: 0 8px; min-height: 16px; font: 15px/16px "Times New Roman", "Liberation Serif", serif;
       white-space: pre-wrap; overflow-wrap: anywhere; tab-size: 48px; background: #fff;
       border-left: 1px solid #ddd; }
.mono .doc { font-family: "Courier New", "Liberation Mono", monospace; font-size: 13px; }
.doc.shaded { background: #e6eefc; }
.cut { color: #888; font-style: italic; }
)css";

// Works byte by byte, which is sound for UTF-8 because the bytes of a multibyte character are all
// 0x80 or above and match none of the four cases. Each input byte is looked at once, so the
// ampersands it writes are not escaped again: a<b becomes a&lt;b. The single quote passes
// unchanged, so attribute values built from the result must stand in double quotes.
std::string escape(std::string_view utf8) {
    std::string s;
    s.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        default: s += c;
        }
    }
    return s;
}

// The result is not escaped; the row loop does that afterwards, since a screen cell may hold < or
// &.
std::string utf8_of(const std::u32string& cells) {
    std::string s;
    for (const char32_t c : cells) append_utf8(s, c);
    return s;
}

// The explained flag is tested before the kind, so a decision whose rule is not known shows as
// unknown whatever kind it carries. The stylesheet has no rule for k-end, so the mark at the end
// of the file keeps the page's text colour.
const char* kind_class(const std::optional<LineDecision>& d) {
    if (!d) return "k-end";
    if (!d->explained) return "k-unknown";
    switch (d->kind) {
    case BreakKind::Keep: return "k-keep";
    case BreakKind::Join: return "k-join";
    case BreakKind::JoinNoSpace: return "k-nospace";
    }
    return "";
}

// Meant for explained decisions: the row loop draws a question mark itself for the others.
const char* kind_symbol(BreakKind kind) {
    switch (kind) {
    case BreakKind::Keep: return "\xC2\xB6";            // the paragraph mark
    case BreakKind::Join: return "\xE2\x90\xA3";        // the open box of a space
    case BreakKind::JoinNoSpace: return "\xE2\x80\xBF"; // a tie
    }
    return "";
}

// Rows carry this value even when the decision is unexplained, so data-kind alone does not tell a
// known rule from an unknown one; the k-unknown class on the mark does.
const char* kind_data(BreakKind kind) {
    switch (kind) {
    case BreakKind::Keep: return "keep";
    case BreakKind::Join: return "join";
    case BreakKind::JoinNoSpace: return "join-no-space";
    }
    return "";
}

// An empty address gives grey text in the link's place, so the first and last pages keep the same
// navigation layout. Only href is escaped: label and rel go in as they are and must already be
// valid HTML, as the literals passed here are.
void link(std::string& out, const std::string& href, const char* label, const char* rel) {
    if (href.empty()) {
        out += "<span class=\"cut\">";
        out += label;
        out += "</span>";
    } else {
        out += "<a rel=\"" + std::string(rel) + "\" href=\"" + escape(href) + "\">" + label + "</a>";
    }
}

}  // namespace

std::string preview_page_path(const std::string& first, std::size_t n) {
    // Zero is treated as page 1.
    if (n <= 1) return first;
    const auto slash = first.find_last_of('/');
    const auto dot = first.find_last_of('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts only past the first character of the name, so one in a directory is ignored:
    // for "a.b/page" the dot is at 1 and the name starts at 4, giving "a.b/page-2". With several
    // dots the last one splits the name: "p.tar.gz" becomes "p.tar-2.gz".
    const bool hasExt = dot != std::string::npos && dot > nameStart;  // ".hidden" has none
    const std::string stem = hasExt ? first.substr(0, dot) : first;
    const std::string ext = hasExt ? first.substr(dot) : std::string();
    return stem + "-" + std::to_string(n) + ext;
}

std::string render_preview_page(const PreviewPage& page, std::span<const PreviewRow> rows) {
    // The totals cover the rows of this page, not the whole file, and a last line without a line
    // end adds to none of them.
    std::array<std::size_t, 4> counts{};  // keep, join, no space, unknown
    for (const auto& r : rows) {
        if (!r.decision) continue;
        if (!r.decision->explained) ++counts[3];
        else ++counts[static_cast<std::size_t>(r.decision->kind)];
    }
    const std::string name = escape(page.fileName);
    std::string out;
    // An estimate to save reallocations, not a limit: 100 rows reserve 44,096 bytes, and longer
    // content still grows the string.
    out.reserve(rows.size() * 400 + 4096);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" + name +
           " \xE2\x80\x94 preview (" + escape(page.options) + ")";
    if (page.count > 1) out += ", page " + std::to_string(page.number) + " of " + std::to_string(page.count);
    out += "</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body";
    if (page.monospace) out += " class=\"mono\"";
    out += ">\n<header>\n<h1>" + name + "</h1>\n<span>code page " + escape(page.codePage) + " on the left; " +
           escape(page.options) + " on the right</span>\n";
    out += "<span class=\"legend\"><span class=\"k-keep\">\xC2\xB6 kept " + std::to_string(counts[0]) +
           "</span> \xC2\xB7 <span class=\"k-join\">\xE2\x90\xA3 joined " + std::to_string(counts[1]) +
           "</span> \xC2\xB7 <span class=\"k-nospace\">\xE2\x80\xBF joined without a space " +
           std::to_string(counts[2]) + "</span>";
    if (counts[3] > 0) {
        out += " \xC2\xB7 <span class=\"k-unknown\">? rule not known " + std::to_string(counts[3]) + "</span>";
    }
    out += "</span>\n<nav>";
    if (page.count > 1) {
        link(out, page.links.first, "\xC2\xAB first", "first");
        link(out, page.links.previous, "\xE2\x80\xB9 previous", "prev");
        out += "<span>page " + std::to_string(page.number) + " of " + std::to_string(page.count) + "</span>";
        link(out, page.links.next, "next \xE2\x80\xBA", "next");
        link(out, page.links.last, "last \xC2\xBB", "last");
    }
    if (!page.alternatives.empty()) {
        out += "<span class=\"compare\">the same lines with:";
        for (const auto& alt : page.alternatives) {
            // Compares the unescaped strings; the entry for the page being shown is bold text
            // rather than a link to itself.
            if (alt.label == page.options) {
                out += " <b>" + escape(alt.label) + "</b>";
            } else {
                out += " <a href=\"" + escape(alt.href) + "\">" + escape(alt.label) + "</a>";
            }
        }
        out += "</span>";
    }
    // The range is read from the first and last rows, so it needs at least one row and expects
    // them in line order.
    if (!rows.empty()) {
        out += "<span>lines " + std::to_string(rows.front().line) + "\xE2\x80\x93" +
               std::to_string(rows.back().line) + "</span>";
    }
    out += "</nav>\n</header>\n<main class=\"rows\">\n";

    for (const auto& r : rows) {
        // The number cell links to its own row's id, so clicking it puts the line in the address
        // and the .row:target style highlights it.
        const std::string id = "L" + std::to_string(r.line);
        out += "<div class=\"row\" id=\"" + id + "\"";
        if (r.decision) {
            out += " data-kind=\"" + std::string(kind_data(r.decision->kind)) + "\" data-rule=\"" +
                   escape(r.decision->rule) + "\"";
        }
        out += "><a class=\"no\" href=\"#" + id + "\">" + std::to_string(r.line) + "</a><pre class=\"dos\">";
        for (std::size_t i = 0; i < r.screen.rows.size(); ++i) {
            // The newline goes between screen rows and not after the last.
            if (i > 0) out += '\n';
            out += escape(utf8_of(r.screen.rows[i]));
        }
        if (r.screen.cut) out += "\n<span class=\"cut\">\xE2\x80\xA6</span>";
        out += "</pre><span class=\"mark ";
        out += kind_class(r.decision);
        out += "\"";
        if (r.decision) {
            out += " title=\"";
            out += r.decision->explained ? break_kind_name(r.decision->kind) : "rule not known";
            out += ": " + escape(r.decision->reason) + "\">";
            out += r.decision->explained ? kind_symbol(r.decision->kind) : "?";
            out += ' ';
            out += escape(r.decision->rule);
        } else {
            // Closes the title attribute and the opening tag itself, as the branch above does, so
            // both leave the span open for the shared closing tag.
            out += " title=\"The file ends without a line end.\">end of file";
        }
        out += "</span><div class=\"doc";
        if (r.shaded) out += " shaded";
        out += "\">" + escape(r.document);
        // The ellipsis is added after escaping, as markup of its own, so it cannot be mistaken for
        // text of the document.
        if (r.documentCut) out += "<span class=\"cut\">\xE2\x80\xA6</span>";
        out += "</div></div>\n";
    }
    out += "</main>\n</body>\n</html>\n";
    return out;
}

// Entries appear in the order given, and their totals are printed as supplied, not computed here.
// The kinds array is read by position under the headings kept, joined and joined without a space,
// so it must follow the order of BreakKind. With no entries the page holds just the heading row.
std::string render_compare_index(const std::string& fileName, std::span<const CompareEntry> entries) {
    const std::string name = escape(fileName);
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + name +
                      " \xE2\x80\x94 preview of the options</title>\n<style>";
    out += kStyle;
    // Follows the shared rules inside the same style element, since preview pages have no table.
    out += R"css(
table { border-collapse: collapse; margin: 16px 12px; background: #fff; }
th, td { border: 1px solid #ccc; padding: 4px 10px; text-align: right; }
th:first-child, td:first-child { text-align: left; }
)css";
    out += "</style>\n</head>\n<body>\n<header>\n<h1>" + name + "</h1>\n<span>what each option set makes of its line "
           "ends; open one to see them line by line</span>\n</header>\n<table>\n<tr><th>options</th><th>lines</th>"
           "<th class=\"k-keep\">\xC2\xB6 kept</th><th class=\"k-join\">\xE2\x90\xA3 joined</th>"
           "<th class=\"k-nospace\">\xE2\x80\xBF joined without a space</th><th class=\"k-unknown\">? rule not known</th>"
           "<th>pages</th></tr>\n";
    for (const auto& e : entries) {
        out += "<tr><td><a href=\"" + escape(e.href) + "\">" + escape(e.label) + "</a></td><td>" +
               std::to_string(e.lines) + "</td><td>" + std::to_string(e.kinds[0]) + "</td><td>" +
               std::to_string(e.kinds[1]) + "</td><td>" + std::to_string(e.kinds[2]) + "</td><td>" +
               std::to_string(e.unexplained) + "</td><td>" + std::to_string(e.pages) + "</td></tr>\n";
    }
    out += "</table>\n</body>\n</html>\n";
    return out;
}

}  // namespace ptx::host
