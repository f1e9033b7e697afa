// The fault sweep, SQLite's way. For every input, option set, buffer size and
// medium, a dry run counts the calls of each kind that an import makes; then
// for n = 1 up to that count the nth call fails once (transient), and in a
// second pass fails from then on (persistent). After every schedule:
//
// - no fault struck: the tokens are those of the run without faults;
// - a transient fault: the text is that of the run without faults, nothing
//   lost and nothing repeated at the seam (a host that meets IT_ERROR may
//   ask again and gets the rest); a failing close costs nothing at all;
// - a persistent fault: the text is a prefix of the run without faults,
//   followed by IT_ERROR with the fault's status; or the open fails with it;
// - the local heap, the DOS handles and the descriptors are all back.
//
// Media: a fixed disk, removable media (every block read opens the file
// again), a fixed disk whose reads come in pieces of 300 bytes, so that a
// read fails in the middle of filling the platform's read-ahead, and
// removable media read through the line-end view, the input with LF line
// ends (every re-open seeks in the view).
//
// Kinds: local allocation, open, read, lseek, close, the re-open of a file on
// removable media whose disk is out of the drive (the prompt answered Retry,
// then Cancel), the dialog that cannot be created, and Cancel in the dialog.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "dos_errors.h"
#include "dos_services.h"
#include "open_file.h"
#include "plaintx.h"
#include "removable_media.h"
#include "support/disk_out.h"
#include "support/every_lf_expander.h"
#include "support/import_run.h"
#include "support/temp_dir.h"
#include "sweep_inputs.h"

using namespace ptx::test;

namespace {

struct Figures {
    int transient = 0;
    int persistent = 0;
    int failures = 0;
    int leakedBlocks = 0;
    int leakedHandles = 0;
    int leakedFds = 0;
    long lost = 0;
    long repeated = 0;
};

struct Config {
    const sweep::Input* input = nullptr;
    std::string path;
    ImportOptions options;
    uint16_t bufSize = 0;
    bool removable = false;
    uint32_t readChunk = 0;  // non-zero: the system hands out reads in pieces this large
    bool lfView = false;     // the input with LF line ends, through the line-end view
    std::string lfExpander;  // the view's expansion then

    std::string describe() const {
        return input->name + ", options " + options.name() + ", bufSize " + std::to_string(bufSize) +
               (removable ? ", removable" : ", fixed disk") +
               (readChunk ? ", reads of " + std::to_string(readChunk) + " bytes" : "") +
               (lfView ? ", LF line ends through the line-end view (" + lfExpander + ")" : "");
    }
};

class Sweep {
public:
    std::map<std::string, Figures> figures;
    std::vector<std::string> log;
    int schedules = 0;

    void config(const Config& c) {
        RunConfig base;
        base.path = c.path;
        base.options = c.options;
        base.bufSize = c.bufSize;
        base.readChunk = c.readChunk;
        base.errorsBeforeGivingUp = 2;
        const ImportResult ref = run_import(base);
        RunConfig plain = base;
        plain.options = ImportOptions{};
        plain.options.userInstalled = false;
        const ImportResult noDialog = run_import(plain);
        if (!sane(ref) || !sane(noDialog)) {
            const ImportResult& bad = sane(ref) ? noDialog : ref;
            log.push_back(c.describe() + (sane(ref) ? ", no dialog" : "") + ": the run without faults is broken: open " +
                          std::to_string(bad.openStatus) + ", " + std::to_string(bad.tokens.size()) +
                          " tokens, " + (bad.problems.empty() ? "" : bad.problems.front() + ", ") +
                          "left behind: " + bad.leak.describe());
            ++figures["(reference)"].failures;
            return;
        }
        for (const char* kind : {"LocalAlloc", "open", "read", "lseek", "close", "DialogBox"}) {
            RunConfig dry = base;
            dry.fault = ptx::plat::FaultPlan{kind, 0, false, EIO};
            const uint32_t count = run_import(dry).faultCalls;
            for (uint32_t n = 1; n <= count; ++n) {
                for (bool persistent : {false, true}) {
                    RunConfig r = base;
                    r.fault = ptx::plat::FaultPlan{kind, n, persistent, EIO};
                    judge(c, kind, n, persistent, run_import(r), ref, noDialog);
                }
            }
        }
        if (c.removable) disk_out(c, base, ref);
        RunConfig cancel = base;
        cancel.options.cancel = true;
        const ImportResult r = run_import(cancel);
        Figures& f = figures["dialog Cancel"];
        ++f.transient;
        ++schedules;
        account(f, r);
        expect(f, r.openStatus == PTX_CANCELLED && clean(r), c, "Cancel", 1, false,
               "open status " + std::to_string(r.openStatus) + ", not 5355");
    }

private:
    static bool sane(const ImportResult& r) {
        return r.problems.empty() && r.terminated && !r.leak.any() && r.openStatus == 0 && !r.tokens.empty() &&
               r.tokens.back().code == IT_END_OF_FILE;
    }
    static bool clean(const ImportResult& r) { return r.problems.empty() && r.terminated && !r.leak.any(); }

    static bool same_tokens(const ImportResult& a, const ImportResult& b) {
        if (a.openStatus != b.openStatus || a.tokens.size() != b.tokens.size()) return false;
        for (std::size_t i = 0; i < a.tokens.size(); ++i) {
            if (a.tokens[i].code != b.tokens[i].code || a.tokens[i].bytes != b.tokens[i].bytes) return false;
        }
        return true;
    }

    static bool fault_status(uint16_t s) {
        return s == ptx::plat::dos_error_from_errno(EIO) || s == ptx::plat::dos_failure_from_errno(EIO) ||
               s == ptx::plat::dos_transfer_error(EIO, false);
    }

    static int error_tokens(const ImportResult& r, uint16_t* badStatus, bool (*ok)(uint16_t)) {
        int n = 0;
        for (const Token& t : r.tokens) {
            if (t.code != IT_ERROR) continue;
            ++n;
            if (!ok(status_of(t))) *badStatus = status_of(t);
        }
        return n;
    }

    // Bytes of the reference missing from the text, and bytes of the text not
    // in the reference, around the one place where they part.
    static void seam_damage(const std::string& text, const std::string& ref, long& lost, long& repeated) {
        std::size_t p = 0;
        while (p < text.size() && p < ref.size() && text[p] == ref[p]) ++p;
        std::size_t s = 0;
        while (s < text.size() - p && s < ref.size() - p && text[text.size() - 1 - s] == ref[ref.size() - 1 - s]) ++s;
        lost += static_cast<long>(ref.size() - p - s);
        repeated += static_cast<long>(text.size() - p - s);
    }

    void account(Figures& f, const ImportResult& r) {
        f.leakedBlocks += r.leak.blocks;
        f.leakedHandles += r.leak.handles;
        f.leakedFds += r.leak.fds;
    }

    void expect(Figures& f, bool ok, const Config& c, const std::string& kind, uint32_t n, bool persistent,
                const std::string& what) {
        if (ok) return;
        ++f.failures;
        if (log.size() < 60) {
            log.push_back(c.describe() + ", " + kind + " #" + std::to_string(n) +
                          (persistent ? " for good" : " once") + ": " + what);
        }
    }

    void judge(const Config& c, const std::string& kind, uint32_t n, bool persistent, const ImportResult& r,
               const ImportResult& ref, const ImportResult& noDialog) {
        Figures& f = figures[kind];
        ++schedules;
        ++(persistent ? f.persistent : f.transient);
        account(f, r);
        for (const auto& p : r.problems) expect(f, false, c, kind, n, persistent, p);
        expect(f, r.terminated, c, kind, n, persistent, "the import did not end");
        expect(f, !r.leak.any(), c, kind, n, persistent, "left behind: " + r.leak.describe());
        const std::string text = text_of(r.tokens);
        const std::string refText = text_of(ref.tokens);

        if (r.faultsDelivered == 0) {
            expect(f, same_tokens(r, ref), c, kind, n, persistent, "no fault struck, yet other tokens");
            return;
        }
        if (kind == "DialogBox") {
            expect(f, same_tokens(r, noDialog), c, kind, n, persistent,
                   "without a dialog the import must go on unconverted, without a preamble");
            return;
        }
        if (kind == "LocalAlloc") {
            const bool failedOpen = r.openStatus == PTX_NO_MEMORY || r.openStatus == PTX_CANCELLED;
            expect(f, failedOpen || same_tokens(r, ref) || same_tokens(r, noDialog), c, kind, n, persistent,
                   "out of local memory: open status " + std::to_string(r.openStatus) + " and " +
                       std::to_string(r.tokens.size()) + " tokens");
            return;
        }
        if (kind == "close") {
            if (!same_tokens(r, ref)) seam_damage(text, refText, f.lost, f.repeated);
            expect(f, same_tokens(r, ref), c, kind, n, persistent, "a failing close changed the import");
            return;
        }
        if (r.openStatus != 0) {
            expect(f, fault_status(r.openStatus), c, kind, n, persistent,
                   "the open failed with " + std::to_string(r.openStatus) + ", not the fault's status");
            return;
        }
        uint16_t bad = 0;
        const int errors = error_tokens(r, &bad, &fault_status);
        expect(f, bad == 0, c, kind, n, persistent, "IT_ERROR carries " + std::to_string(bad));
        if (!persistent) {
            if (text != refText) seam_damage(text, refText, f.lost, f.repeated);
            expect(f, text == refText, c, kind, n, persistent,
                   "a passing fault changed the text (" + std::to_string(text.size()) + " bytes, not " +
                       std::to_string(refText.size()) + ")");
            expect(f, errors <= 1 && r.tokens.back().code == IT_END_OF_FILE, c, kind, n, persistent,
                   "a passing fault ended the import");
        } else if (r.tokens.back().code == IT_ERROR) {
            if (!is_text_prefix(text, refText)) seam_damage(text, refText.substr(0, text.size()), f.lost, f.repeated);
            expect(f, is_text_prefix(text, refText), c, kind, n, persistent,
                   "a lasting fault: the text is no prefix of the text without faults");
        } else {
            expect(f, text == refText, c, kind, n, persistent, "a lasting fault the import never met changed it");
        }
    }

    // The disk is out of the drive at the nth open: once, with the prompt
    // answered Retry (nothing may change); and for good, with Retry and then
    // Cancel (the import ends with file-not-found, or never opens).
    void disk_out(const Config& c, const RunConfig& base, const ImportResult& ref) {
        RunConfig dry = base;
        dry.fault = ptx::plat::FaultPlan{"open", 0, false, EIO};
        const uint32_t opens = run_import(dry).faultCalls;
        const std::string refText = text_of(ref.tokens);
        auto notFound = [](uint16_t s) { return s == ptx::plat::DOSERR_FILE_NOT_FOUND; };
        for (uint32_t n = 1; n <= opens; ++n) {
            for (bool forGood : {false, true}) {
                Figures& f = figures["removable re-open"];
                ++schedules;
                ++(forGood ? f.persistent : f.transient);
                DiskOutHook hook(static_cast<int>(n), forGood);
                RunConfig r = base;
                r.onRunStart = [] { DiskOutHook::restart(); };
                r.fault = ptx::plat::FaultPlan{"prompt", 1, false, EIO};  // the first prompt: Retry
                const ImportResult res = run_import(r);
                const std::string kind = "disk out";
                account(f, res);
                for (const auto& p : res.problems) expect(f, false, c, kind, n, forGood, p);
                expect(f, !res.leak.any() && res.terminated, c, kind, n, forGood,
                       "left behind: " + res.leak.describe());
                if (res.openStatus != 0) {
                    expect(f, notFound(res.openStatus), c, kind, n, forGood,
                           "the open failed with " + std::to_string(res.openStatus));
                    continue;
                }
                const std::string text = text_of(res.tokens);
                if (!forGood) {
                    if (text != refText) seam_damage(text, refText, f.lost, f.repeated);
                    expect(f, same_tokens(res, ref), c, kind, n, forGood,
                           "the disk came back after Retry, yet the import changed");
                    continue;
                }
                uint16_t bad = 0;
                error_tokens(res, &bad, +[](uint16_t s) { return s == ptx::plat::DOSERR_FILE_NOT_FOUND; });
                expect(f, bad == 0, c, kind, n, forGood, "IT_ERROR carries " + std::to_string(bad));
                expect(f, res.tokens.back().code == IT_ERROR && is_text_prefix(text, refText), c, kind, n, forGood,
                       "the disk stayed out: the text must be a prefix, then IT_ERROR");
                expect(f, res.faultsDelivered == 1, c, kind, n, forGood, "the prompt was not answered Retry");
            }
        }
    }
};

std::vector<ImportOptions> option_sets() {
    std::vector<ImportOptions> sets(6);
    sets[1].stripCR = true;
    sets[2].stripCR = sets[2].tablesLists = true;
    sets[3].spacesWithTab = true;
    sets[4].monoSpace = true;
    sets[5].stripCR = sets[5].tablesLists = sets[5].spacesWithTab = sets[5].monoSpace = true;
    sets[5].nbrSpaces = 4;
    return sets;
}

TEST(FaultSweep, EveryCallOfEveryKindFailsOnceAndForGood) {
    ensure_module_started();
    const std::vector<sweep::Input> inputs = sweep::sweep_inputs();
    TempDir fixed;
    TempDir removable;
    Sweep sweep;
    for (const sweep::Input& in : inputs) {
        const std::string fixedPath = fixed.write(in.name, in.bytes);
        const std::string removablePath = removable.write(in.name, in.bytes);
        std::string lf;  // the input with its CR LF line ends made LF
        for (std::size_t i = 0; i < in.bytes.size(); ++i) {
            if (!(in.bytes[i] == '\r' && i + 1 < in.bytes.size() && in.bytes[i + 1] == '\n')) lf += in.bytes[i];
        }
        const std::string lfPath = removable.write("lf-" + in.name, lf);
        for (const ImportOptions& options : option_sets()) {
            for (uint16_t bufSize : {uint16_t(82), uint16_t(1000)}) {
                for (int medium = 0; medium < 4; ++medium) {
                    const bool onRemovable = medium == 1 || medium == 3;
                    ptx::plat::mark_removable(nullptr);
                    if (onRemovable) ptx::plat::mark_removable(removable.path().c_str());
                    Config c;
                    c.input = &in;
                    c.path = medium == 3 ? lfPath : onRemovable ? removablePath : fixedPath;
                    c.options = options;
                    c.bufSize = bufSize;
                    c.removable = onRemovable;
                    c.readChunk = medium == 2 ? 300 : 0;
                    c.lfView = medium == 3;
                    if (!c.lfView) {
                        sweep.config(c);
                        continue;
                    }
                    for (const ptx::plat::LfExpander* expander : ptx::test::supportedLfExpanders()) {
                        const ptx::test::UsingLfExpander using_(*expander);
                        c.lfExpander = expander->name;
                        ptxplat_set_lf_view(1);
                        sweep.config(c);
                        ptxplat_set_lf_view(0);
                    }
                }
            }
        }
    }
    ptx::plat::mark_removable(nullptr);

    std::printf("\nFault sweep: %d schedules over %zu inputs x 6 option sets x 2 buffer sizes x 4 media (the last on each expansion of the line-end view)\n",
                sweep.schedules, inputs.size());
    std::printf("%-18s %9s %10s %8s %12s %12s %8s %6s %9s\n", "kind", "transient", "persistent", "failures",
                "leaked-blocks", "leaked-handles", "leaked-fds", "lost", "repeated");
    int failures = 0;
    for (const auto& [kind, f] : sweep.figures) {
        std::printf("%-18s %9d %10d %8d %12d %12d %8d %6ld %9ld\n", kind.c_str(), f.transient, f.persistent,
                    f.failures, f.leakedBlocks, f.leakedHandles, f.leakedFds, f.lost, f.repeated);
        failures += f.failures;
    }
    for (const auto& line : sweep.log) std::printf("  FAILED %s\n", line.c_str());
    EXPECT_EQ(failures, 0);
}

}  // namespace
