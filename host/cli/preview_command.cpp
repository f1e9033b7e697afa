// plaintx preview FILE: pages that show the file as a DOS screen did beside
// the document its options give, line for line, with what became of each
// line end and which rule decided it. The import runs as for a document; the
// file itself is read beside it for the screen and for the rules.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/printable.h"
#include "cli/status_messages.h"
#include "code_pages.h"
#include "encoding/code_page_lookup.h"
#include "encoding/encoding_choice.h"
#include "import/ansi_text.h"
#include "import/atomic_output.h"
#include "import/file_name_arrangement.h"
#include "import/import_file.h"
#include "import/line_end_check.h"
#include "module/module_switch.h"
#include "module/import_session.h"
#include "module/module_loader.h"
#include "plaintx.h"
#include "preview/preview_builder.h"
#include "writers/token_names.h"

namespace ptx::host {

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// With --reflow the other options are left out of the label. Otherwise the parts are joined by
// single spaces: stripCr and mono give "--strip-cr --mono", and no part at all gives "no
// conversion".
std::string options_label(const ConversionOptions& o) {
    if (o.reflow) return "--reflow";
    std::string s;
    auto add = [&s](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
    if (o.stripCr) add("--strip-cr");
    if (o.keepTables) add("--keep-tables");
    if (o.spaces) add("--spaces " + *o.spaces);
    if (o.mono) add("--mono");
    return s.empty() ? "no conversion" : s;
}

// The file's bytes as the module reads them: with the line-end view on,
// each LF that no CR precedes reads as CR LF.
class FileBytes {
public:
    // The FILE is borrowed: it must stay open as long as this object is used, and closing it is
    // left to the owner.
    FileBytes(std::FILE* f, bool lfView) : f_(f), lfView_(lfView) {}
    // The next piece into *out; false at the end or on a read error.
    bool next(std::vector<uint8_t>* out) {
        const std::size_t n = std::fread(raw_.data(), 1, raw_.size(), f_);
        out->clear();
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t b = raw_[i];
            // With the view on, the bytes 61 0A 62 0D 0A come out as 61 0D 0A 62 0D 0A: the lone
            // LF gains a CR, the pair stays as it is. A piece can therefore be up to twice as long
            // as what was read.
            if (lfView_ && b == 10 && !afterCr_) out->push_back(13);
            out->push_back(b);
            // Kept between calls, so that a CR ending one 64 KB piece and an LF starting the next
            // still count as a pair.
            afterCr_ = b == 13;
        }
        // The end and a read error look the same here; failed() tells them apart.
        return n > 0;
    }
    bool failed() const { return std::ferror(f_) != 0; }
    // The CR state goes back too: after a file that ends in CR, an LF at its start would otherwise
    // pass for the second half of a pair.
    bool rewind() {
        afterCr_ = false;
        return std::fseek(f_, 0, SEEK_SET) == 0;
    }

private:
    std::FILE* f_;
    bool lfView_;
    bool afterCr_ = false;
    std::vector<uint8_t> raw_ = std::vector<uint8_t>(1 << 16);
};

// The lines of the file as the splitter counts them: the number of pages is
// known before the first is written, so every page can link to the last.
bool count_lines(FileBytes& bytes, uint64_t* lines) {
    RawLineSplitter splitter(0);
    std::vector<RawLine> found;
    std::vector<uint8_t> buf;
    *lines = 0;
    while (bytes.next(&buf)) {
        splitter.feed(buf, &found);
        *lines += found.size();
        found.clear();
    }
    // finish can hand over further lines, so the count is complete only after it.
    splitter.finish(&found);
    *lines += found.size();
    // The same FileBytes is read a second time to build the rows, so success also means being back
    // at the start. A read error is tested first and skips the rewind.
    return !bytes.failed() && bytes.rewind();
}

// A code page without a table falls back to the one for 437; preview_one dereferences the result
// or hands it on without a test.
const UnicodeTable* characters(uint16_t codePage) {
    const UnicodeTable* t = code_page_unicode(codePage);
    return t != nullptr ? t : code_page_unicode(437);
}

// A preview of a large file has many pages, each held open until all are
// written; let the process have the descriptors that takes.
void raise_file_limit() {
    // Only the soft limit is raised, up to the hard one. A failure here is ignored; the preview
    // goes on with the limit it has.
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

}  // namespace

// Filled by preview_one only when it succeeds. lost is set when the document ended before the
// file's text did, and leads to a warning.
struct PreviewOutcome {
    PreviewCounts counts;
    std::size_t pages = 0;
    bool lost = false;
};

// write may take fewer bytes than asked: of 100 bytes it may take 60, and the next turn offers the
// remaining 40. An interrupted call is repeated; a result of zero or less otherwise ends in
// failure, with part of the text possibly written.
bool write_all(int fd, const std::string& text, std::string* error) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t w = ::write(fd, text.data() + at, text.size() - at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *error = std::strerror(errno);
            return false;
        }
        at += static_cast<std::size_t>(w);
    }
    return true;
}

// One preview: the import with these options beside the file, written as
// pages that are put in place only when every preview of the run has
// succeeded. Returns the exit status.
int preview_one(const FilterModule& module, const CommandLine& cl, const ConversionOptions& options,
                const std::string& first, const std::vector<PreviewAlternative>& alternatives,
                std::vector<AtomicOutput>* outputsOut, PreviewOutcome* outcome) {
    const std::string& name = cl.inputs.front();
    std::string error;
    // The terminal is passed as not free, so a scripted user answers even when a person is there;
    // with no options it just clicks OK.
    const auto dialog = make_dialog_source(options, false, &error);
    if (!dialog) {
        say(error);
        return kExitUsage;
    }
    const FilterApi& api = module.api();
    // The file's code page, guessed or given, as an import takes it.
    EncodingChoice encoding = choose_encoding(name, cl.codePage);
    if (!encoding.refusal.empty()) {
        say(name + ": " + encoding.refusal);
        return kExitFailed;
    }
    const ModuleCodePages modulePages(api, encoding);
    auto arranged = ArrangedName::arrange(name, &error, encoding.moduleAnsi);
    if (!arranged) {
        say(name + ": " + error);
        return kExitFailed;
    }
    if (!encoding.note.empty()) say(name + ": " + encoding.note);
    const bool unixLines = has_unix_line_ends(name);
    // The view needs three things: the user did not ask for line ends as they are, the module
    // offers the switch, and the file has Unix line ends. A Unix file read without it gets a
    // warning instead.
    const bool lfView = !cl.lineEndsAsIs && api.setLfView != nullptr && unixLines;
    if (!lfView && unixLines) say(unix_line_ends_warning(name));
    const ModuleSwitchDuring view(api.setLfView, lfView);
    UserInstallation installed(api, dialog->begin_import(), nullptr, nullptr);
    // Declared after the dialog, the line-end switch, the arranged name and the code pages, so it
    // is destroyed before them. Keep this order: the session works under those settings.
    ImportSession session(api);
    const uint16_t status = session.open(arranged->ansi());
    // Called before the status is looked at, so that a failed open also closes what begin_import
    // began.
    dialog->end_import();
    if (status != 0) {
        const auto messages = dialog->messages();
        // A script that ran out after the dialog had shown a message means that the dialog refused
        // the options. That is a usage error, not a cancellation by the user, and the dialog's own
        // first message is the explanation.
        if (status == PTX_CANCELLED && dialog->ran_out() && !messages.empty()) {
            say(name + ": " + one_line(ansi_to_utf8(messages.front().text)));
            return kExitUsage;
        }
        say(open_failure_message(name, status));
        return status == PTX_CANCELLED ? kExitCancelled : kExitFailed;
    }

    File file(std::fopen(name.c_str(), "rb"));
    std::optional<FileBytes> bytes;
    if (file) bytes.emplace(file.get(), lfView);
    uint64_t lineCount = 0;
    // This first pass only counts lines; it leaves the file at its start for the pass that feeds
    // the builder.
    if (!file || !count_lines(*bytes, &lineCount)) {
        say(name + ": cannot read it: " + std::strerror(errno));
        return kExitFailed;
    }
    const std::size_t perPage = cl.linesPerPage;
    // Rounds up: 2500 lines at 1000 per page give 3499 / 1000 = 3 pages. An empty file gives 999 /
    // 1000 = 0, raised to 1 so that there is a page to show. perPage must be at least 1.
    const std::size_t pageCount = std::max<uint64_t>(1, (lineCount + perPage - 1) / perPage);

    // The document's text as the import delivers it.
    uint16_t readStatus = 0;
    uint64_t textBytes = 0;
    std::vector<uint8_t> buffer(kImportBufferSize);
    // Each call delivers one piece of text and returns true, or returns false at the end or on an
    // error; codes other than these three are passed over. The lambda holds references to session,
    // buffer and the counters, which must outlive the stream.
    TextStream document([&](std::string* chunk) {
        for (;;) {
            // string_extent finds the length from the buffer's contents, so remains of a longer
            // earlier piece must not be left behind the new one.
            std::memset(buffer.data(), 0, buffer.size());
            const uint16_t code = session.next(buffer.data(), static_cast<uint16_t>(buffer.size()));
            if (code == IT_STRING) {
                const std::size_t n = string_extent(buffer.data(), buffer.size());
                chunk->assign(reinterpret_cast<const char*>(buffer.data()), n);
                textBytes += n;
                return true;
            }
            if (code == IT_END_OF_FILE) return false;
            if (code == IT_ERROR) {
                // The status lies in the first two bytes, low byte first: 34 12 reads as 0x1234.
                // Zero is replaced by 0xFFFF, because a readStatus of zero means below that no
                // error occurred.
                readStatus = static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
                if (readStatus == 0) readStatus = 0xFFFF;
                return false;
            }
        }
    });

    raise_file_limit();
    PreviewPage page;
    page.fileName = name;
    page.options = options_label(options);
    // The screen shows the file's DOS code page (a file that is not a DOS
    // file as DOS showed its bytes, in 437); the rules see the ANSI bytes
    // the module's conversion makes.
    const uint16_t fileCodePage = encoding.text.fileCodePage;
    // A file in 850 is shown in 850; one in 1252 is shown in 437, and the label becomes "437 (the
    // file is Windows 1252)".
    const uint16_t screenCodePage = is_dos_code_page(fileCodePage) ? fileCodePage : 437;
    page.codePage = std::to_string(screenCodePage);
    if (screenCodePage != fileCodePage) {
        page.codePage += fileCodePage == kUtf8CodePage ? " (the file is UTF-8)"
                                                       : " (the file is Windows " + std::to_string(fileCodePage) + ")";
    }
    page.monospace = options.mono;
    page.count = pageCount;
    std::vector<AtomicOutput> outputs;
    std::vector<PreviewRow> rows;
    rows.reserve(perPage);
    bool failed = false;
    // Writes the collected rows as the next page, whose number follows from how many outputs
    // exist. After a failure further calls do nothing, so error keeps the first reason.
    auto write_page = [&] {
        if (failed) return;
        const std::size_t n = outputs.size() + 1;
        auto rel = [&](std::size_t k) { return base_name(preview_page_path(first, k)); };
        page.number = n;
        page.links = {};
        // page is reused, so the links were emptied above: the first page gets no way back and the
        // last no way forward.
        if (n > 1) page.links.first = rel(1), page.links.previous = rel(n - 1);
        if (n < pageCount) page.links.next = rel(n + 1), page.links.last = rel(pageCount);
        auto out = AtomicOutput::create(preview_page_path(first, n), cl.force, &error);
        if (!out) {
            failed = true;
            return;
        }
        page.alternatives.clear();
        for (const auto& alt : alternatives) {
            // Links to the same page number in the other preview, so the reader stays at the same
            // lines of the file.
            page.alternatives.push_back({alt.label, base_name(preview_page_path(alt.href, n))});
        }
        if (!write_all(out->fd(), render_preview_page(page, rows), &error)) {
            error = "cannot write " + preview_page_path(first, n) + ": " + error;
            failed = true;
            return;
        }
        // The output is kept open and not committed here; that waits until the whole run has
        // succeeded.
        outputs.push_back(std::move(*out));
        rows.clear();
    };

    FilterChoice choice{std::span<const uint8_t, 256>(encoding.moduleView)};
    choice.stripCr = options.stripCr;
    choice.keepTables = options.stripCr && options.keepTables;
    // Converted only now, after open has returned 0 with this same text typed into the dialog,
    // whose validation has had its say.
    if (options.spaces) choice.spaces = static_cast<unsigned>(std::stoul(*options.spaces));
    PreviewSetup setup;
    setup.screen = characters(screenCodePage);
    setup.document.file = characters(fileCodePage);
    setup.document.ansi = characters(encoding.text.ansiCodePage);
    // Tells the builder what the document's characters are to be compared with: without glyphs the
    // ANSI text, with them either the UTF-8 file's characters or the file's own bytes.
    setup.document.from = !encoding.text.glyphs ? DocumentCharacters::From::Ansi
                          : fileCodePage == kUtf8CodePage ? DocumentCharacters::From::Utf8File
                                                          : DocumentCharacters::From::FileBytes;
    setup.rulesDecide = options.reflow;
    auto rules = options.reflow ? reflow_line_end_rules(*characters(fileCodePage), fileCodePage == kUtf8CodePage)
                                : filter_line_end_rules(choice);
    // A full page is written at once, except the last, which is left for the call after the loop.
    // With 2500 lines, pages 1 and 2 go out here at 1000 rows each; if the file has grown since it
    // was counted, the extra rows join the last page.
    PreviewBuilder builder(std::move(rules), setup,
                           document, [&](PreviewRow&& row) {
                               rows.push_back(std::move(row));
                               if (rows.size() == perPage && outputs.size() + 1 < pageCount) write_page();
                           });
    std::vector<uint8_t> chunk;
    while (!failed && bytes->next(&chunk)) builder.feed(chunk);
    if (bytes->failed()) {
        say(name + ": cannot read it: " + std::strerror(errno));
        return kExitFailed;
    }
    if (!failed) builder.finish();
    // What the import still holds after the file's last line is read to its end.
    while (!failed && document.take() >= 0) {
    }
    // Tested only after the document has been drained, since an error may come after the text of
    // the last line.
    if (readStatus != 0) {
        say(read_error_message(name, readStatus, textBytes));
        return kExitFailed;
    }
    // Writes the last page, even when it has no rows, as for an empty file.
    if (!failed) write_page();
    while (!failed && outputs.size() < pageCount) write_page();  // the file shrank while it was read
    if (failed) {
        say(name + ": " + error);
        return kExitFailed;
    }
    outcome->counts = builder.counts();
    outcome->pages = pageCount;
    outcome->lost = builder.lost();
    for (auto& o : outputs) outputsOut->push_back(std::move(o));
    return kExitOk;
}

// The option sets --compare shows side by side, and the names their pages
// take beside the first ("p.html" -> "p.strip-cr.html").
struct CompareSet {
    const char* slug;
    ConversionOptions options;
};

// --mono applies to each set, so with it the first is labelled "--mono" rather than "no
// conversion".
std::vector<CompareSet> compare_sets(bool mono) {
    ConversionOptions none, strip, tables, reflow;
    strip.stripCr = true;
    tables.stripCr = tables.keepTables = true;
    reflow.reflow = true;
    std::vector<CompareSet> sets = {{"as-is", none}, {"strip-cr", strip}, {"keep-tables", tables}, {"reflow", reflow}};
    for (auto& set : sets) set.options.mono = mono;
    return sets;
}

std::string variant_path(const std::string& first, const char* slug) {
    const auto slash = first.find_last_of('/');
    const auto dot = first.find_last_of('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts as the start of an extension only inside the file name and not as its first
    // character. With the slug "reflow", "out/p.html" becomes "out/p.reflow.html", while "a.b/p"
    // becomes "a.b/p.reflow" and ".html" becomes ".html.reflow".
    if (dot == std::string::npos || dot <= nameStart) return first + "." + slug;
    return first.substr(0, dot) + "." + slug + first.substr(dot);
}

std::string summary_line(const std::string& name, const PreviewOutcome& o, const std::string& first) {
    const PreviewCounts& c = o.counts;
    // kinds is read by position: 0 kept, 1 joined, 2 joined without a space.
    std::string summary = name + ": " + std::to_string(c.lines) + (c.lines == 1 ? " line: " : " lines: ") +
                          std::to_string(c.kinds[0]) + " kept, " + std::to_string(c.kinds[1]) + " joined, " +
                          std::to_string(c.kinds[2]) + " joined without a space";
    if (c.unexplained > 0) summary += ", " + std::to_string(c.unexplained) + " whose rule is not known";
    summary += "; " + first;
    if (o.pages > 1) {
        summary += " and " + std::to_string(o.pages - 1) + (o.pages == 2 ? " more page" : " more pages") + " beside it";
    }
    return summary;
}

int run_preview_command(const CommandLine& cl) {
    const ConversionOptions& options = cl.conversion;
    if (!check_conversion_options(options)) return kExitUsage;
    const std::string& name = cl.inputs.front();
    std::string error;
    const auto module = find_module(cl.modulePath, &error);
    if (!module) {
        say(error);
        return kExitNoModule;
    }
    // A failing stat is let through here; a name that cannot be opened is reported by preview_one.
    if (struct stat st{}; ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        say(name + ": is a directory");
        return kExitFailed;
    }
    const std::string first = cl.output.empty() ? base_name(name) + ".preview.html" : cl.output;

    std::vector<AtomicOutput> outputs;
    std::vector<std::pair<std::string, PreviewOutcome>> done;  // each preview's first page and outcome
    if (!cl.compare) {
        PreviewOutcome outcome;
        const int status = preview_one(*module, cl, options, first, {}, &outputs, &outcome);
        // Returning here leaves the outputs uncommitted, so no page is put in place.
        if (status != kExitOk) return status;
        done.emplace_back(first, outcome);
    } else {
        const auto sets = compare_sets(options.mono);
        std::vector<PreviewAlternative> alternatives;
        // Names and labels are settled before the first preview runs, because its pages already
        // link to those of the later sets.
        for (const auto& set : sets) alternatives.push_back({options_label(set.options), variant_path(first, set.slug)});
        std::vector<CompareEntry> entries;
        for (const auto& set : sets) {
            const std::string setFirst = variant_path(first, set.slug);
            PreviewOutcome outcome;
            const int status = preview_one(*module, cl, set.options, setFirst, alternatives, &outputs, &outcome);
            if (status != kExitOk) return status;
            done.emplace_back(setFirst, outcome);
            CompareEntry entry;
            entry.label = options_label(set.options);
            entry.href = base_name(setFirst);
            entry.lines = outcome.counts.lines;
            for (int k = 0; k < 3; ++k) entry.kinds[k] = outcome.counts.kinds[k];
            entry.unexplained = outcome.counts.unexplained;
            entry.pages = outcome.pages;
            entries.push_back(entry);
        }
        // The index takes the plain output name, the previews the names derived from it. It is
        // made last because it needs the counts of each set.
        auto index = AtomicOutput::create(first, cl.force, &error);
        if (!index || !write_all(index->fd(), render_compare_index(name, entries), &error)) {
            say(name + ": " + (index ? "cannot write " + first + ": " + error : error));
            return kExitFailed;
        }
        outputs.push_back(std::move(*index));
    }
    // Put in place only now that each preview has succeeded. The index was added last, so the
    // pages it links to are committed before it.
    for (auto& out : outputs) {
        if (!out.commit(&error)) {
            say(name + ": " + error);
            return kExitFailed;
        }
    }
    for (const auto& [page, outcome] : done) {
        say(summary_line(name, outcome, page));
        if (outcome.lost) say(name + ": warning: the document ended before the file's text did");
    }
    return kExitOk;
}

}  // namespace ptx::host
