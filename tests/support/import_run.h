// Runs one import the way a host does (open, token after token, close) and
// records exactly what each call wrote, for the sweep and the fuzzers.
//
// Exactly: every call's buffer is filled beforehand with a known pattern, and
// the import is run twice with two different patterns. A byte that shows
// pattern A in the first run and pattern B in the second was not written; any
// other byte was, and must read the same in both runs. That gives the true
// length of every string, zero bytes of the file included, and catches any
// write past the terminating zero or past bufSize (guard bytes behind the
// buffer, or under AddressSanitizer a buffer that ends where bufSize ends).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fault_injector.h"
#include "resource_snapshot.h"

namespace ptx::test {

// The conversion options, given to the dialog as a user would click them.
struct ImportOptions {
    bool userInstalled = true;  // false: no user, the dialog cannot be created
    bool cancel = false;        // the user presses Cancel
    bool stripCR = false;
    bool tablesLists = false;
    bool spacesWithTab = false;
    uint16_t nbrSpaces = 3;
    bool monoSpace = false;

    std::string script() const;
    std::string name() const;  // "off", "strip+tables", ... for reports
};

struct RunConfig {
    std::string path;  // ASCII, so that it is the same name in ANSI
    ImportOptions options;
    uint16_t bufSize = 4096;
    // IT_ERROR tokens in a row that the host takes before it gives up. A host
    // that tries again after an error gets the rest of a file whose read
    // fault has passed.
    int errorsBeforeGivingUp = 1;
    std::optional<plat::FaultPlan> fault;
    uint32_t readChunk = 0;  // non-zero: every read call returns at most this many bytes
    uint32_t maxCalls = 0;   // 0: enough for any import of the file
    // Called as each of the two runs starts, before any fault is armed: a
    // caller's own hooks start counting afresh.
    std::function<void()> onRunStart;
};

struct Token {
    uint16_t code = 0;
    std::string bytes;  // IT_STRING: the text written before the terminating zero;
                        // otherwise the payload (82, 74, 2, 2 or 0 bytes)
    bool tagCut = false;  // IT_STRING closed before a tag
};

struct ImportResult {
    uint16_t openStatus = 0;
    std::vector<Token> tokens;
    bool terminated = true;  // ended with IT_END_OF_FILE, or the host gave up after errors
    std::vector<std::string> problems;  // broken contract: overrun, bad payload, ...
    ResourceLeak leak;                  // after the close (or the failed open)
    uint32_t faultCalls = 0;            // calls of the fault's kind in the first run
    uint32_t faultsDelivered = 0;
    std::vector<std::string> messages;  // message boxes the user saw, "caption|text"
};

ImportResult run_import(const RunConfig& config);

// The module's start-up, once: the static library has no loader to run it.
void ensure_module_started();

// The text of all IT_STRING tokens in order. A zero byte that the tag rule
// leaves where the '<' would have gone cannot be told from a zero byte of the
// file when the buffer ends right there; both readings are made the same by
// dropping every run of zero bytes that stands right before a '<'.
std::string text_of(const std::vector<Token>& tokens);
std::string normalise_text(std::string text);

// Whether the text an import delivered before it stopped is where the whole
// text begins. Both come from text_of; zero bytes at the very end of the part
// may stand before a '<' that the part does not hold, so they do not count.
bool is_text_prefix(const std::string& part, const std::string& whole);

uint16_t status_of(const Token& errorToken);  // the 16-bit IT_ERROR payload
const char* token_name(uint16_t code);

}  // namespace ptx::test
