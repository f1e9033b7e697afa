// The platform's own failure points that are not system calls: "LocalAlloc"
// (the local heap refuses), "prompt" (the missing-disk prompt is answered)
// and "DialogBox" (the dialog cannot be created). In the test build of the
// module (PTX_FAULT_POINTS) each asks the armed fault injector whether this
// call must fail; in the shipped module they are constants and compile away.
#pragma once

namespace ptx::plat {

// A transient fault (Once) or a persistent one (Always): the file prompt
// answers Retry to the first and Cancel to the second.
enum class FaultHit { None, Once, Always };

#if defined(PTX_FAULT_POINTS)
FaultHit fault_probe(const char* kind);
inline bool fault_hit(const char* kind) { return fault_probe(kind) != FaultHit::None; }
#else
// Always inlined, so that not even an unoptimised build leaves a body of
// them in the module.
[[gnu::always_inline]] constexpr FaultHit fault_probe(const char* /*kind*/) { return FaultHit::None; }
[[gnu::always_inline]] constexpr bool fault_hit(const char* /*kind*/) { return false; }
#endif

}  // namespace ptx::plat
