// Fault injection over the platform's call table and its other failure
// points, for tests, fuzzers and sweeps: count the calls of each kind, and
// make the Nth call of a kind fail once (transient) or from then on
// (persistent).
//
// Kinds: the syscall names of syscalls.h ("open", "read", "lseek", "close",
// ...), plus "LocalAlloc" (the local heap refuses), "prompt" (the file prompt
// is answered: transient = Retry once, persistent = Cancel) and "DialogBox"
// (the dialog cannot be created).
#pragma once

#include <cstdint>
#include <string>

namespace ptx::plat {

struct FaultPlan {
    std::string kind;         // which calls to count and fail
    uint32_t nth = 0;         // 1-based call to fail; 0 = never (count only)
    bool persistent = false;  // fail every call from the nth on
    int error = 5;            // errno for OS calls (EIO by default)
};

// RAII: arms the plan on construction, disarms and restores every table
// entry it replaced on destruction. One injector at a time.
class FaultInjector {
public:
    explicit FaultInjector(FaultPlan plan);
    ~FaultInjector();
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    uint32_t calls(const std::string& kind) const;  // calls seen of that kind
    uint32_t failures() const;                      // faults delivered
};

// Called by the platform's own failure points that are not OS calls
// ("LocalAlloc", "prompt", "DialogBox"): true when this call must fail.
bool fault_hit(const char* kind);

// The same, telling a transient fault from a persistent one (the file prompt
// answers Retry to the first and Cancel to the second).
enum class FaultHit { None, Once, Always };
FaultHit fault_probe(const char* kind);

}  // namespace ptx::plat
