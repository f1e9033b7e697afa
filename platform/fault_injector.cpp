// Fault injection: while an injector is armed, every syscall table entry is
// routed through a counting wrapper that fails the planned call; the other
// failure points ask fault_probe. Disarmed, fault_probe is one load and a
// branch, and the table holds the plain entries.
#include "fault_injector.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "syscalls.h"

namespace ptx::plat {
namespace {

constexpr const char* kExtraKinds[] = {"LocalAlloc", "prompt", "DialogBox"};
constexpr std::size_t kSyscallCount = sizeof(Syscalls) / sizeof(void*);
constexpr std::size_t kExtraCount = sizeof(kExtraKinds) / sizeof(kExtraKinds[0]);

constexpr std::size_t kCloseIndex = 1;  // table order of syscalls.h

struct Armed {
    FaultPlan plan;
    Syscalls saved{};                    // the table as it was before arming
    uint32_t sysCalls[kSyscallCount]{};  // by table index
    uint32_t extraCalls[kExtraCount]{};
    std::vector<std::pair<std::string, uint32_t>> otherCalls;  // kinds not known here
    uint32_t failures = 0;
    int plannedSyscall = -1;  // table index of plan.kind, -1 when it is no syscall
};

std::unique_ptr<Armed> g_owner;
Armed* g_armed = nullptr;  // g_owner.get(), read on every call

int syscall_index(const std::string& kind) {
    for (std::size_t i = 0; const char* n = syscall_name(i); ++i) {
        if (kind == n) return static_cast<int>(i);
    }
    return -1;
}

FaultHit decide(uint32_t count, bool planned) {
    if (!planned || g_armed->plan.nth == 0) return FaultHit::None;
    const uint32_t nth = g_armed->plan.nth;
    const bool hit = g_armed->plan.persistent ? count >= nth : count == nth;
    if (!hit) return FaultHit::None;
    ++g_armed->failures;
    return g_armed->plan.persistent ? FaultHit::Always : FaultHit::Once;
}

template <typename R>
R failure_value() {
    if constexpr (std::is_pointer_v<R>) {
        return nullptr;
    } else {
        return static_cast<R>(-1);
    }
}

template <typename Fn>
struct Wrapper;

// One wrapper per table entry: counts the call, fails it when planned, and
// otherwise hands it to the entry that was live before arming.
template <typename R, typename... A>
struct Wrapper<R (*)(A...)> {
    template <R (*Syscalls::*Member)(A...), std::size_t Index>
    static R call(A... args) {
        Armed* a = g_armed;
        const uint32_t count = ++a->sysCalls[Index];
        const bool planned = a->plannedSyscall == static_cast<int>(Index);
        if (decide(count, planned) != FaultHit::None) {
            // close(2) releases the descriptor even when it reports an
            // error, so a failed close still closes.
            if constexpr (Index == kCloseIndex) (a->saved.*Member)(args...);
            errno = a->plan.error;
            return failure_value<R>();
        }
        return (a->saved.*Member)(args...);
    }
};

template <auto Member, std::size_t Index>
void install(Syscalls& live) {
    using Fn = std::remove_reference_t<decltype(std::declval<Syscalls&>().*Member)>;
    // The counts are kept by table index; an entry listed under the wrong
    // index would count, and fail, the wrong kind.
    const auto offset =
        reinterpret_cast<const char*>(&(live.*Member)) - reinterpret_cast<const char*>(&live);
    if (offset != static_cast<std::ptrdiff_t>(Index * sizeof(void*))) {
        std::fputs("FaultInjector: wrapper index does not match the syscall table\n", stderr);
        std::abort();
    }
    live.*Member = &Wrapper<Fn>::template call<Member, Index>;
}

void install_all(Syscalls& t) {
    install<&Syscalls::open, 0>(t);
    install<&Syscalls::close, 1>(t);
    install<&Syscalls::read, 2>(t);
    install<&Syscalls::write, 3>(t);
    install<&Syscalls::lseek, 4>(t);
    install<&Syscalls::ftruncate, 5>(t);
    install<&Syscalls::fstat, 6>(t);
    install<&Syscalls::stat, 7>(t);
    install<&Syscalls::unlink, 8>(t);
    install<&Syscalls::rename, 9>(t);
    install<&Syscalls::flock, 10>(t);
    install<&Syscalls::realpath, 11>(t);
    install<&Syscalls::link, 12>(t);
    install<&Syscalls::renameat2, 13>(t);
    install<&Syscalls::getcwd, 14>(t);
    static_assert(kSyscallCount == 15, "a new table entry needs its wrapper here");
    static_assert(offsetof(Syscalls, close) == kCloseIndex * sizeof(void*), "close index");
}

}  // namespace

FaultInjector::FaultInjector(FaultPlan plan) {
    if (g_armed != nullptr) {
        std::fputs("FaultInjector: one injector at a time\n", stderr);
        std::abort();
    }
    g_owner = std::make_unique<Armed>();
    g_armed = g_owner.get();
    g_armed->plan = std::move(plan);
    g_armed->plannedSyscall = syscall_index(g_armed->plan.kind);
    g_armed->saved = sys();
    install_all(sys());
}

FaultInjector::~FaultInjector() {
    sys() = g_armed->saved;
    g_armed = nullptr;
    g_owner.reset();
}

uint32_t FaultInjector::calls(const std::string& kind) const {
    const int si = syscall_index(kind);
    if (si >= 0) return g_armed->sysCalls[si];
    for (std::size_t i = 0; i < kExtraCount; ++i) {
        if (kind == kExtraKinds[i]) return g_armed->extraCalls[i];
    }
    for (const auto& [k, n] : g_armed->otherCalls) {
        if (k == kind) return n;
    }
    return 0;
}

uint32_t FaultInjector::failures() const { return g_armed->failures; }

FaultHit fault_probe(const char* kind) {
    Armed* a = g_armed;
    if (a == nullptr || kind == nullptr) return FaultHit::None;
    const bool planned = a->plan.kind == kind;
    for (std::size_t i = 0; i < kExtraCount; ++i) {
        if (std::strcmp(kind, kExtraKinds[i]) == 0) return decide(++a->extraCalls[i], planned);
    }
    for (auto& [k, n] : a->otherCalls) {
        if (k == kind) return decide(++n, planned);
    }
    a->otherCalls.emplace_back(kind, 1);
    return decide(1, planned);
}

}  // namespace ptx::plat
