// A copy into memory that other threads read next and that this thread
// rarely reads again: written past this processor's caches, so that its
// lines are not first taken back from the caches of the threads that read
// them last (each such line costs a round trip, one after another as the
// stores wait in order).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ptx::host::reflow {

// Copies n bytes from src to dst. The bytes are visible to another thread
// once a release (a mutex, an atomic store) follows; streamed_copy_done()
// must come before it.
void streamed_copy(void* dst, const void* src, std::size_t n);
// Orders the streamed copies before the stores that follow.
void streamed_copy_done();

}  // namespace ptx::host::reflow
