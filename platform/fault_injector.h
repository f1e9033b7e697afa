// Fault injection over the platform's call table and its other failure
// points, for tests, fuzzers and sweeps: count the calls of each kind, and
// make the Nth call of a kind fail once (transient) or from then on
// (persistent). Part of the test build of the module only (ptx_platform_faults).
//
// Kinds: the syscall names of syscalls.h ("open", "read", "lseek", "close",
// ...), plus the failure points of fault_points.h: "LocalAlloc", "prompt"
// (transient = Retry once, persistent = Cancel) and "DialogBox".
#pragma once

#include <cstdint>
#include <string>

#include "fault_points.h"

#if !defined(PTX_FAULT_POINTS)
#error "the fault injector belongs to the test build (link ptx_platform_faults)"
#endif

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

}  // namespace ptx::plat
