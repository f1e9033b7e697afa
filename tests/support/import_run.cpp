/*
 * Runs an import twice over buffers filled with different bytes and merges both records into one
 * result. run_import starts the module, calls run_pass once per pattern, then gives both passes to
 * decode, which turns the raw buffers into tokens and notes broken rules in the problems list.
 * run_pass sets up the scripted user, the short reads and the fault for one import and takes
 * resource snapshots around them. The text helpers reduce tokens to strings that can be compared.
 * The read hook and the installed user are process-wide, so two imports must not overlap.
 */
#include "import_run.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "heap_init.h"
#include "module_table.h"
#include "scripted_user.h"
#include "syscalls.h"

#if defined(__SANITIZE_ADDRESS__)
#define PTX_PROOF_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PTX_PROOF_ASAN 1
#endif
#endif

namespace ptx::test {
namespace {

// The two fills must differ: a byte left alone then disagrees between the runs, while a written
// one agrees.
constexpr uint8_t kPatternA = 0xA5;
constexpr uint8_t kPatternB = 0x3C;
constexpr uint8_t kGuard = 0xE7;
#ifdef PTX_PROOF_ASAN
constexpr std::size_t kGuardBytes = 0;  // the allocation ends at bufSize: ASan sees any overrun
#else
// An overrun shows here if it changes one of these 64 bytes to something other than kGuard.
constexpr std::size_t kGuardBytes = 64;
#endif

// Short reads: the platform must see a file served in pieces.
uint32_t g_readChunk = 0;
ssize_t (*g_innerRead)(int, void*, size_t) = nullptr;

// With a chunk of 512, a request for 1024 bytes reads at most 512, and one for 100 passes
// unchanged. A chunk of zero never gets here, since ReadChunking then installs nothing; it would
// make each read look like the end of the file.
ssize_t chunked_read(int fd, void* buf, size_t count) {
    return g_innerRead(fd, buf, std::min<size_t>(count, g_readChunk));
}

class ReadChunking {
public:
    explicit ReadChunking(uint32_t chunk) : active_(chunk != 0) {
        if (!active_) return;
        g_readChunk = chunk;
        // The current read is saved before the table changes; the other way round, chunked_read
        // could end up calling itself.
        g_innerRead = plat::sys().read;
        plat::syscall_set("read", reinterpret_cast<void*>(&chunked_read));
    }
    ~ReadChunking() {
        if (active_) plat::syscall_set("read", reinterpret_cast<void*>(g_innerRead));
    }
    ReadChunking(const ReadChunking&) = delete;
    ReadChunking& operator=(const ReadChunking&) = delete;

private:
    bool active_;
};

class InstalledUser {
public:
    explicit InstalledUser(const ImportOptions& options) {
        if (!options.userInstalled) {
            // Clears the setting outright, so that a user installed earlier cannot answer this
            // import's dialog.
            ptxplat_set_user(nullptr);
            return;
        }
        std::string error;
        auto actions = ScriptedUser::parse(options.script(), &error);
        user_ = std::make_unique<ScriptedUser>(actions ? std::move(*actions)
                                                       : std::vector<ScriptAction>{});
        const PtxUser view = user_->user();
        ptxplat_set_user(&view);
    }
    // The user is withdrawn before user_ is destroyed, because a destructor's body runs ahead of
    // its members' destruction.
    ~InstalledUser() { ptxplat_set_user(nullptr); }
    InstalledUser(const InstalledUser&) = delete;
    InstalledUser& operator=(const InstalledUser&) = delete;

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        if (user_) {
            for (const auto& m : user_->messages()) out.push_back(m.caption + "|" + m.text);
        }
        return out;
    }

private:
    std::unique_ptr<ScriptedUser> user_;
};

struct RawCall {
    uint16_t code = 0;
    std::vector<uint8_t> bytes;  // the whole buffer after the call
};

// What one run recorded. terminated starts as true so that a failed open, which makes no token
// calls, does not count as an import that never ended.
struct Pass {
    uint16_t openStatus = 0;
    std::vector<RawCall> calls;
    bool terminated = true;
    uint32_t faultCalls = 0;
    uint32_t faultsDelivered = 0;
    std::vector<std::string> messages;
    ResourceLeak leak;
};

// Bounds the token loop so that an import that never ends still stops. A file of 1000 bytes with
// errorsBeforeGivingUp 1 allows 1000 + 8 + 4 = 1012 calls; one that cannot be opened here counts
// as size 0 and allows 12.
uint32_t call_limit(const RunConfig& config) {
    if (config.maxCalls) return config.maxCalls;
    FILE* f = std::fopen(config.path.c_str(), "rb");
    long size = 0;
    if (f) {
        std::fseek(f, 0, SEEK_END);
        size = std::ftell(f);
        std::fclose(f);
    }
    // Every IT_STRING takes at least one byte of the file; the preamble is
    // three tokens at most, then the end, and the errors a host tries past.
    return static_cast<uint32_t>(size) + 8 + 4u * static_cast<uint32_t>(config.errorsBeforeGivingUp);
}

// Plays the host for one import with the given fill. Guard and end-of-file breaches go straight
// into problems, because they show in a single run; whatever needs both runs is left to decode.
Pass run_pass(const RunConfig& config, uint8_t pattern, std::vector<std::string>& problems) {
    Pass pass;
    if (config.onRunStart) config.onRunStart();
    // The helpers live in the inner block, so they are gone before the second snapshot and what
    // they hold is not taken for a leak of the import.
    const ResourceSnapshot before = take_snapshot();
    {
        InstalledUser user(config.options);
        ReadChunking chunking(config.readChunk);
        // Built after ReadChunking and therefore destroyed before it, so the hooks come off in the
        // reverse order of their set-up.
        std::optional<plat::FaultInjector> injector;
        if (config.fault) injector.emplace(*config.fault);

        FileSpec spec;
        std::memset(&spec, 0, sizeof spec);
        // The memset above supplies the terminating zero, since strncpy adds none when the path
        // fills all FS_FULLNAME_SIZE - 1 characters. A longer path is cut there.
        std::strncpy(spec.fullName, config.path.c_str(), FS_FULLNAME_SIZE - 1);
        uint16_t handle = 0;
        pass.openStatus = OPENTEXTIMPORT(&spec, &handle, nullptr, 0);
        if (pass.openStatus == 0) {
            const std::size_t size = config.bufSize;
            auto storage = std::make_unique<uint8_t[]>(size + kGuardBytes);
            uint8_t* buf = storage.get();
            const uint32_t limit = call_limit(config);
            int errorsInARow = 0;
            // Stays false if the loop uses up its limit without an end or enough errors, which is
            // how a runaway import is reported.
            pass.terminated = false;
            for (uint32_t n = 0; n < limit; ++n) {
                // Filled again before each call: bytes left from the call before would be equal in
                // both runs and pass for newly written ones.
                std::memset(buf, pattern, size);
                std::memset(buf + size, kGuard, kGuardBytes);
                RawCall call;
                call.code = GETTEXTIMPORTTOKEN(handle, buf, config.bufSize);
                for (std::size_t i = 0; i < kGuardBytes; ++i) {
                    if (buf[size + i] != kGuard) {
                        // Only the first changed guard byte is reported; if that is guard byte 2,
                        // the message says 3 bytes.
                        problems.push_back("call " + std::to_string(n) + " (" + token_name(call.code) +
                                           ") wrote " + std::to_string(i + 1) + " byte(s) past bufSize " +
                                           std::to_string(size));
                        break;
                    }
                }
                call.bytes.assign(buf, buf + size);
                pass.calls.push_back(std::move(call));
                const uint16_t code = pass.calls.back().code;
                if (code == IT_END_OF_FILE) {
                    // Every later call answers the end again, buffer untouched.
                    std::memset(buf, pattern, size);
                    const uint16_t again = GETTEXTIMPORTTOKEN(handle, buf, config.bufSize);
                    const bool untouched =
                        std::all_of(buf, buf + size, [pattern](uint8_t b) { return b == pattern; });
                    if (again != IT_END_OF_FILE || !untouched) {
                        problems.push_back(std::string("the call after IT_END_OF_FILE returned ") +
                                           token_name(again) + (untouched ? "" : " and wrote to the buffer"));
                    }
                    pass.terminated = true;
                    break;
                }
                if (code == IT_ERROR) {
                    // Counts errors in a row: with errorsBeforeGivingUp 2, the sequence error,
                    // string, error goes on, because the string sets the count back to zero.
                    if (++errorsInARow >= config.errorsBeforeGivingUp) {
                        pass.terminated = true;
                        break;
                    }
                } else {
                    errorsInARow = 0;
                }
            }
            CLOSETEXTIMPORT(handle);
        }
        if (injector) {
            // The counts have to be read while the injector still exists; it ends with this block.
            pass.faultCalls = injector->calls(config.fault->kind);
            pass.faultsDelivered = injector->failures();
        }
        pass.messages = user.messages();
    }
    pass.leak = leak_between(before, take_snapshot());
    return pass;
}

// True when bytes [from, to) of both runs still hold their patterns.
bool untouched(const RawCall& a, const RawCall& b, std::size_t from, std::size_t to) {
    // An empty range counts as untouched, which covers a payload that fills the buffer. The
    // pattern tables hold 65536 bytes, enough for any range because bufSize is a 16-bit number.
    if (from >= to) return true;
    static const std::vector<uint8_t> patA(65536, kPatternA);
    static const std::vector<uint8_t> patB(65536, kPatternB);
    return std::memcmp(a.bytes.data() + from, patA.data(), to - from) == 0 &&
           std::memcmp(b.bytes.data() + from, patB.data(), to - from) == 0;
}

// Turns the two runs' buffers into tokens, checking the shape of each payload.
// A written byte reads the same in both runs and an untouched one does not,
// so the first byte where the runs differ is the first one not written.
void decode(const RunConfig& config, const Pass& a, const Pass& b, ImportResult& out) {
    // The loop below indexes both call lists with one counter, so lists of different length must
    // stop here.
    if (a.openStatus != b.openStatus || a.calls.size() != b.calls.size()) {
        out.problems.push_back("two runs of the same import differ (open " + std::to_string(a.openStatus) + "/" +
                               std::to_string(b.openStatus) + ", calls " + std::to_string(a.calls.size()) +
                               "/" + std::to_string(b.calls.size()) + ")");
        return;
    }
    const std::size_t size = config.bufSize;
    for (std::size_t n = 0; n < a.calls.size(); ++n) {
        const RawCall& ca = a.calls[n];
        const RawCall& cb = b.calls[n];
        const std::string where = "call " + std::to_string(n) + " (" + token_name(ca.code) + ")";
        if (ca.code != cb.code) {
            out.problems.push_back(where + ": the second run answered " + token_name(cb.code));
            return;
        }
        // For the text "ab" in an 8-byte buffer, bytes 0 to 2 (a, b, zero) agree and byte 3
        // differs, so g is 3. When the whole buffer was written, g equals size.
        const std::size_t g = static_cast<std::size_t>(
            std::mismatch(ca.bytes.begin(), ca.bytes.end(), cb.bytes.begin()).first - ca.bytes.begin());
        // At the first difference each run must show its own fill. Anything else means the import
        // wrote different data in the two runs.
        if (g < size && !(ca.bytes[g] == kPatternA && cb.bytes[g] == kPatternB)) {
            out.problems.push_back(where + ": byte " + std::to_string(g) + " differs between two runs");
            return;
        }
        Token t;
        t.code = ca.code;
        if (ca.code == IT_STRING) {
            if (g < 2 || ca.bytes[g - 1] != 0) {
                out.problems.push_back(where + ": no text byte and terminating zero at the start");
            } else {
                // The length comes from g and not from a search for a zero, so zero bytes inside
                // the text are kept and just the terminating one is dropped.
                t.bytes.assign(reinterpret_cast<const char*>(ca.bytes.data()), g - 1);
                // After the text: nothing written, or (the tag rule) a zero at lpEnd alone.
                if (g < size && !untouched(ca, cb, g, size - 1)) {
                    out.problems.push_back(where + ": wrote after its terminating zero");
                } else if (g < size && !untouched(ca, cb, size - 1, size)) {
                    if (ca.bytes[size - 1] != 0 || cb.bytes[size - 1] != 0)
                        out.problems.push_back(where + ": a byte other than zero at lpEnd");
                    t.tagCut = true;
                }
            }
        } else {
            // Capped at the buffer size, so that an 82-byte payload in a 50-byte buffer is checked
            // and copied up to byte 50 and no further.
            const std::size_t p = std::min<std::size_t>(plaintx_payload_size(ca.code), size);
            if (ca.code != IT_TAB_RULER && ca.code != IT_FACE_NAME_TABLE && ca.code != IT_FACE &&
                ca.code != IT_ERROR && ca.code != IT_END_OF_FILE) {
                out.problems.push_back(where + ": a token code the filter never produces");
            }
            if (!untouched(ca, cb, p, size))
                out.problems.push_back(where + ": wrote beyond its " + std::to_string(p) + "-byte payload");
            if (g < p) {
                out.problems.push_back(where + ": wrote " + std::to_string(g) + " bytes of its " +
                                       std::to_string(p) + "-byte payload");
            }
            t.bytes.assign(reinterpret_cast<const char*>(ca.bytes.data()), p);
        }
        // A token with a badly shaped payload is still added, so later calls keep their place;
        // decoding stops early just where the two runs disagree.
        out.tokens.push_back(std::move(t));
    }
}

}  // namespace

// Builds the dialog script, with the closing click last. stripCR with spacesWithTab at 3 gives
// "click 3; click 5; type 6 3; click 1". Cancel overrides the other options, and tablesLists has
// no effect without stripCR.
std::string ImportOptions::script() const {
    if (cancel) return "click 2";
    std::string s;
    if (stripCR) s += "click 3; ";
    if (stripCR && tablesLists) s += "click 9; ";
    if (spacesWithTab) s += "click 5; type 6 " + std::to_string(nbrSpaces) + "; ";
    if (monoSpace) s += "click 7; ";
    return s + "click 1";
}

// Follows the same conditions as script(), so options that click nothing do not show: tablesLists
// alone is "off". stripCR with three spaces is "strip+spaces3".
std::string ImportOptions::name() const {
    if (!userInstalled) return "no-dialog";
    if (cancel) return "cancel";
    std::string s;
    auto add = [&s](const std::string& part) { s += (s.empty() ? "" : "+") + part; };
    if (stripCR) add("strip");
    if (stripCR && tablesLists) add("tables");
    if (spacesWithTab) add("spaces" + std::to_string(nbrSpaces));
    if (monoSpace) add("mono");
    return s.empty() ? "off" : s;
}

// A non-zero module handle means the start-up has run, so repeated calls do nothing more.
void ensure_module_started() {
    if (GetModuleHandle("plaintx") == 0) HEAPINIT();
}

// The module starts before either run takes its first snapshot, so what start-up allocates is not
// counted as a leak. Messages and fault counts come from the first run, while terminated needs
// both.
ImportResult run_import(const RunConfig& config) {
    ensure_module_started();
    ImportResult out;
    const Pass a = run_pass(config, kPatternA, out.problems);
    const Pass b = run_pass(config, kPatternB, out.problems);
    out.openStatus = a.openStatus;
    out.terminated = a.terminated && b.terminated;
    out.faultCalls = a.faultCalls;
    out.faultsDelivered = a.faultsDelivered;
    out.messages = a.messages;
    out.leak = a.leak;
    // The second run's leak is used when the first run had none, so a leak in either one is
    // reported.
    if (b.leak.any() && !a.leak.any()) out.leak = b.leak;
    decode(config, a, b, out);
    return out;
}

// Takes zero bytes a whole run at a time: a, zero, zero, <, b, zero, c becomes a, <, b, zero, c. A
// run at the very end of the text has no '<' after it and is kept.
std::string normalise_text(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\0') {
            std::size_t end = i;
            while (end < text.size() && text[end] == '\0') ++end;
            if (end < text.size() && text[end] == '<') {
                i = end;  // zero bytes right before a '<' say nothing either way
                continue;
            }
            out.append(text, i, end - i);
            i = end;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

// Joins the strings before normalising, so that zeros ending one token are dropped when the next
// token begins with '<'.
std::string text_of(const std::vector<Token>& tokens) {
    std::string all;
    for (const Token& t : tokens) {
        if (t.code == IT_STRING) all += t.bytes;
    }
    return normalise_text(std::move(all));
}

// A part of "ab" and a zero matches "ab<c", since n drops from 3 to 2. A part that is empty or all
// zeros matches any text.
bool is_text_prefix(const std::string& part, const std::string& whole) {
    std::size_t n = part.size();
    while (n > 0 && part[n - 1] == '\0') --n;
    return n <= whole.size() && whole.compare(0, n, part, 0, n) == 0;
}

// Low byte first: 0x34, 0x12 gives 0x1234. The casts to uint8_t keep a byte above 0x7F from being
// sign-extended into the high half, and a payload under two bytes gives 0.
uint16_t status_of(const Token& t) {
    if (t.bytes.size() < 2) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(t.bytes[0]) | (static_cast<uint8_t>(t.bytes[1]) << 8));
}

const char* token_name(uint16_t code) {
    switch (code) {
        case IT_FACE: return "IT_FACE";
        case IT_TAB_RULER: return "IT_TAB_RULER";
        case IT_STRING: return "IT_STRING";
        case IT_ERROR: return "IT_ERROR";
        case IT_END_OF_FILE: return "IT_END_OF_FILE";
        case IT_FACE_NAME_TABLE: return "IT_FACE_NAME_TABLE";
        default: return "unexpected token";
    }
}

}  // namespace ptx::test
