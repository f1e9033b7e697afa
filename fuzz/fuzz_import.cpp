// The whole import under random files, options, buffer sizes, short reads and
// faults. The first bytes of the input choose the run, the rest is the file:
//
//   0  flags: 1 remove extra CRs, 2 keep tables, 4 spaces to a tab, 8 monospace,
//      16 no user (the dialog cannot be created), 32 the file is on removable
//      media, 64 the user presses Cancel, 128 the file is read through the
//      line-end view (on the expansion the input's length picks), and its
//      reference is its twin with CR LF for each lone LF, read without it
//   1  number of spaces for a tab, 3 + b % 77
//   2  buffer size, low byte, and 3 high byte: 82 + v % 65454
//   4  read chunk: every read call returns at most this many bytes (0: whole)
//   5  fault: kind b % 8 (none, read, open, lseek, close, LocalAlloc, DialogBox,
//      prompt); bit 7 set: from the nth call on, else the nth call only
//   6  the nth call of that kind, 1 + b
//   7  disk out of the drive: 0 never; else from open 1 + b % 64 on the file
//      cannot be found, once or (bit 6) for good; the prompt is answered
//      Retry, then Cancel. Takes the place of the fault of bytes 5 and 6.
//
// Checked on every input: a second import at the largest buffer, with no
// fault and whole reads, gives the same text (a transient fault costs
// nothing; a lasting one leaves a prefix of the text and IT_ERROR with the
// fault's status); with every option off the text is the file converted block
// by block minus its LFs; nothing is written past bufSize or past a payload;
// every import ends; the local heap, DOS handles and descriptors all come
// back; the preamble is the ruler (and with monospace the Courier table and
// its face), or nothing without a dialog; Cancel fails the open with 5355 and
// leaves nothing behind. With the disk out: a disk that comes back after Retry costs nothing;
// one that stays out ends the import with file not found (2), as the open's
// status or as IT_ERROR after a prefix of the text. Any breach prints what
// happened and aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dos_errors.h"
#include "dos_services.h"
#include "open_file.h"
#include "plaintx.h"
#include "removable_media.h"
#include "support/disk_out.h"
#include "support/every_lf_expander.h"
#include "support/import_run.h"
#include "support/plain_text_model.h"
#include "support/temp_dir.h"

using namespace ptx::test;

namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kMaxFile = 1 << 18;
const char* const kKinds[] = {"", "read", "open", "lseek", "close", "LocalAlloc", "DialogBox", "prompt"};

int g_diskOutFrom = 0;  // for the report: the open the disk left at, 0 for none
bool g_diskOutForGood = false;

std::string describe(const RunConfig& c) {
    std::string s = "options " + c.options.name() + ", bufSize " + std::to_string(c.bufSize) + ", read chunk " +
                    std::to_string(c.readChunk);
    if (g_diskOutFrom) {
        s += ", disk out from open #" + std::to_string(g_diskOutFrom) + (g_diskOutForGood ? " for good" : " once");
    }
    if (c.fault) {
        s += ", fault " + c.fault->kind + " #" + std::to_string(c.fault->nth) +
             (c.fault->persistent ? " on" : " once");
    }
    return s;
}

[[noreturn]] void fail(const RunConfig& c, const std::string& what) {
    std::fprintf(stderr, "fuzz_import: %s\n  with %s\n", what.c_str(), describe(c).c_str());
    std::abort();
}

void check_contract(const RunConfig& c, const ImportResult& r) {
    for (const auto& p : r.problems) fail(c, p);
    if (!r.terminated) fail(c, "the import did not end within " + std::to_string(r.tokens.size()) + " calls");
    if (r.leak.any()) fail(c, "left behind after the import: " + r.leak.describe());
}

// The file as the line-end view reads it: each LF that no CR precedes
// becomes CR LF.
std::string crlf_twin(std::string_view file) {
    std::string out;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) out += '\r';
        out += file[i];
    }
    return out;
}

// An import with the line-end view on or off for new handles.
ImportResult run_import_viewed(const RunConfig& c, bool viewed) {
    ptxplat_set_lf_view(viewed ? 1 : 0);
    ImportResult r = run_import(c);
    ptxplat_set_lf_view(0);
    return r;
}

std::string show(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "texts of " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           " bytes first differ at byte " + std::to_string(i);
}

// The preamble an import with these options must begin with.
std::vector<Token> expected_preamble(const ImportOptions& o) {
    std::vector<Token> p;
    if (!o.userInstalled) return p;
    Token ruler;
    ruler.code = IT_TAB_RULER;
    ruler.bytes = std::string("\x14\x00", 2);
    for (int i = 0; i < 20; ++i) {
        const int position = 720 * (i + 1);
        ruler.bytes += static_cast<char>(position & 0xFF);
        ruler.bytes += static_cast<char>(position >> 8);
        ruler.bytes += std::string(2, '\0');
    }
    p.push_back(ruler);
    if (o.monoSpace) {
        Token table;
        table.code = IT_FACE_NAME_TABLE;
        table.bytes = std::string("\x01\x00", 2) + "Courier" + std::string(57, '\0') + std::string("\x00\x30", 2) +
                      std::string(6, '\0');
        p.push_back(table);
        Token face;
        face.code = IT_FACE;
        face.bytes = std::string(2, '\0');
        p.push_back(face);
    }
    return p;
}

// Preamble, then strings only, then the end.
void check_token_order(const RunConfig& c, const ImportResult& r) {
    const std::vector<Token> want = expected_preamble(c.options);
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (i >= r.tokens.size() || r.tokens[i].code != want[i].code || r.tokens[i].bytes != want[i].bytes)
            fail(c, "preamble token " + std::to_string(i) + " is not the one the options ask for");
    }
    for (std::size_t i = want.size(); i + 1 < r.tokens.size(); ++i) {
        if (r.tokens[i].code != IT_STRING) fail(c, std::string(token_name(r.tokens[i].code)) + " among the text");
    }
}

std::size_t preamble_length(const ImportResult& r) {
    std::size_t n = 0;
    while (n < r.tokens.size() && (r.tokens[n].code == IT_TAB_RULER || r.tokens[n].code == IT_FACE_NAME_TABLE ||
                                   r.tokens[n].code == IT_FACE))
        ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader || size - kHeader > kMaxFile) return 0;
    static TempDir dir;
    const std::string_view input(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);
    const std::string path = dir.write("input.txt", input);
    const uint8_t flags = data[0];
    // Through the line-end view the input reads as its CR LF twin: that is
    // the file every check below compares with.
    const bool viewed = flags & 128;
    const std::string twin = viewed ? crlf_twin(input) : std::string();
    const std::string_view file = viewed ? std::string_view(twin) : input;
    const ptx::test::UsingLfExpander expander(
        *ptx::test::supportedLfExpanders()[size % ptx::test::supportedLfExpanders().size()]);

    RunConfig ref;
    ref.path = viewed ? dir.write("twin.txt", twin) : path;
    ref.options.stripCR = flags & 1;
    ref.options.tablesLists = flags & 2;
    ref.options.spacesWithTab = flags & 4;
    ref.options.monoSpace = flags & 8;
    ref.options.userInstalled = !(flags & 16);
    ref.options.cancel = (flags & 64) && ref.options.userInstalled;
    ref.options.nbrSpaces = static_cast<uint16_t>(3 + data[1] % 77);
    ref.bufSize = 65535;
    const bool removable = flags & 32;
    ptx::plat::mark_removable(nullptr);
    if (removable) ptx::plat::mark_removable(dir.path().c_str());

    RunConfig run = ref;
    run.path = path;
    run.bufSize = static_cast<uint16_t>(82 + (data[2] | (data[3] << 8)) % (65535 - 82 + 1));
    run.readChunk = data[4];
    run.errorsBeforeGivingUp = 2;
    const unsigned kind = data[5] % 8;
    if (kind) {
        ptx::plat::FaultPlan plan;
        plan.kind = kKinds[kind];
        plan.nth = 1u + data[6];
        plan.persistent = data[5] & 0x80;
        run.fault = plan;
    }

    const ImportResult r = run_import(ref);
    check_contract(ref, r);
    if (ref.options.cancel) {
        if (r.openStatus != PTX_CANCELLED && r.openStatus != FM_EOF && r.openStatus != PTX_NOT_TEXT)
            fail(ref, "Cancel, yet the open ended with " + std::to_string(r.openStatus));
        return 0;
    }
    const bool optionsOff = !ref.options.userInstalled ||
                            !(ref.options.stripCR || ref.options.spacesWithTab || ref.options.monoSpace);
    const std::string refText = text_of(r.tokens);
    if (r.openStatus != 0) {
        if (r.openStatus != FM_EOF && r.openStatus != PTX_NOT_TEXT)
            fail(ref, "the open failed with " + std::to_string(r.openStatus));
    } else {
        if (r.tokens.empty() || r.tokens.back().code != IT_END_OF_FILE) fail(ref, "no IT_END_OF_FILE at the end");
        check_token_order(ref, r);
        if (optionsOff) {
            const std::string want = normalise_text(plain_import_text(file));
            if (refText != want) fail(ref, "options off: not the converted file: " + show(refText, want));
        }
    }

    g_diskOutFrom = data[7] ? 1 + data[7] % 64 : 0;
    g_diskOutForGood = data[7] & 0x40;
    if (g_diskOutFrom) {
        // The first prompt is answered Retry; with none installed, the next is Cancel.
        run.fault = ptx::plat::FaultPlan{"prompt", 1, false, 5};
        run.onRunStart = [] { DiskOutHook::restart(); };
        const DiskOutHook hook(g_diskOutFrom, g_diskOutForGood);
        const ImportResult m = run_import_viewed(run, viewed);
        check_contract(run, m);
        const std::string text = text_of(m.tokens);
        if (m.openStatus != 0) {
            if (m.openStatus != ptx::plat::DOSERR_FILE_NOT_FOUND && m.openStatus != r.openStatus)
                fail(run, "disk out: the open failed with " + std::to_string(m.openStatus));
            return 0;
        }
        if (r.openStatus != 0) fail(run, "disk out: the open succeeded, but not with the disk in");
        for (const Token& t : m.tokens) {
            if (t.code == IT_ERROR && status_of(t) != ptx::plat::DOSERR_FILE_NOT_FOUND)
                fail(run, "disk out: IT_ERROR carries " + std::to_string(status_of(t)));
        }
        if (!g_diskOutForGood || m.tokens.back().code == IT_END_OF_FILE) {
            if (text != refText) fail(run, "disk out: the text changed: " + show(text, refText));
        } else if (!is_text_prefix(text, refText)) {
            fail(run, "disk out for good: the text is no prefix: " + show(text, refText));
        }
        return 0;
    }

    const ImportResult m = run_import_viewed(run, viewed);
    check_contract(run, m);
    const std::string text = text_of(m.tokens);
    const bool faulted = m.faultsDelivered > 0;
    if (!faulted) {
        if (m.openStatus != r.openStatus) fail(run, "open status " + std::to_string(m.openStatus) + ", not " +
                                                        std::to_string(r.openStatus));
        if (text != refText) fail(run, "not the same text as at the largest buffer: " + show(text, refText));
        if (m.openStatus == 0) check_token_order(run, m);
        return 0;
    }

    const std::string& k = run.fault->kind;
    if (k == "DialogBox") {
        // No dialog: the import goes on with every option off and no preamble.
        if (r.openStatus == 0) {
            if (m.openStatus != 0) fail(run, "the open failed with " + std::to_string(m.openStatus));
            if (preamble_length(m) != 0) fail(run, "a preamble without a dialog");
            const std::string want = normalise_text(plain_import_text(file));
            if (text != want) fail(run, "without a dialog: not the converted file: " + show(text, want));
        }
        return 0;
    }
    if (k == "LocalAlloc") {
        if (m.openStatus != 0 && m.openStatus != PTX_NO_MEMORY && m.openStatus != PTX_CANCELLED &&
            m.openStatus != r.openStatus)
            fail(run, "out of local memory, the open failed with " + std::to_string(m.openStatus));
        if (m.openStatus == 0 && text != refText &&
            text != normalise_text(plain_import_text(file)))
            fail(run, "out of local memory, yet the open went on with another text");
        return 0;
    }
    if (k == "close") {
        // Close statuses are never reported: a failing close costs nothing.
        if (m.openStatus != r.openStatus || text != refText)
            fail(run, "a failing close changed the import: " + show(text, refText));
        return 0;
    }

    // The status a failed call of that kind reports: the open's, a read's or
    // a seek's mapping of the errno; after Cancel at the prompt, file not found.
    const int err = run.fault->error;
    auto faultStatus = [&](uint16_t s) {
        if (k == "prompt") return s == ptx::plat::DOSERR_FILE_NOT_FOUND;
        return s == ptx::plat::dos_error_from_errno(err) || s == ptx::plat::dos_failure_from_errno(err) ||
               s == ptx::plat::dos_transfer_error(err, false);
    };
    if (m.openStatus != 0) {
        if (m.openStatus != r.openStatus && !faultStatus(m.openStatus))
            fail(run, "the open failed with " + std::to_string(m.openStatus) + ", not the fault's status");
        return 0;
    }
    if (r.openStatus != 0) fail(run, "the open succeeded under a fault, but not without one");
    for (const Token& t : m.tokens) {
        if (t.code == IT_ERROR && !faultStatus(status_of(t)))
            fail(run, "IT_ERROR carries " + std::to_string(status_of(t)) + ", not the fault's status");
    }
    if (!run.fault->persistent) {
        if (text != refText) fail(run, "a passing fault changed the text: " + show(text, refText));
        if (m.tokens.back().code != IT_END_OF_FILE) fail(run, "a passing fault ended the import");
    } else if (m.tokens.back().code == IT_ERROR) {
        if (!is_text_prefix(text, refText)) fail(run, "a lasting fault: the text is no prefix: " + show(text, refText));
    } else if (text != refText) {
        fail(run, "a lasting fault the import never met changed the text: " + show(text, refText));
    }
    return 0;
}
