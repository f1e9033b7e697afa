// The filter's kernels: the wide steps of its two loops over every byte (the
// copy of plain text into the host's buffer, the block conversion), one
// entry per instruction set. The module runs the widest one the processor
// supports; tests run every entry this build has.
#pragma once

#include <cstdint>
#include <span>

#include "marked_runs.h"

namespace ptx::filter {

// Copies plain text from src to lpBuf with every option off, many bytes at
// a time, while a full step of both remains; drops LFs, copies a '<' while
// the buffer has room for any tag after it, and stops in front of any other
// byte that needs the loop's look. Both positions move on by what was taken
// and written; the narrower steps go on from there. (Under the options the
// marked pass, copyMarked, runs instead.)
using WideCopy = void (*)(const uint8_t*& src, const uint8_t* srcEnd, uint8_t*& lpBuf, const uint8_t* lpEnd);
// Converts a prefix of block[0, count) by table (which leaves the bytes
// below 128 as they are) and returns the prefix's length.
using WideConversion = uint16_t (*)(uint8_t* block, uint16_t count, const uint8_t* table);

struct ScanKernel {
    const char* name;
    bool (*supported)();  // whether this processor runs it
    WideCopy copyKeepingCR;   // null: no wide step
    WideConversion convert;   // null: no wide step
    // The pass under the options that look at the text (marked_runs.h),
    // eight instances indexed by markedPassIndex; null: the narrow ones.
    const MarkedPass* copyMarked;
};

// Every kernel of this build, widest first. The last, "narrow", has no wide
// step and runs anywhere.
std::span<const ScanKernel> scanKernels();

// The kernel in use: the widest the processor supports.
const ScanKernel& activeScanKernel();

// Makes kernel the one in use, so that a test holds it to the same text as
// the others; it must be supported. Returns the one in use before.
const ScanKernel& useScanKernel(const ScanKernel& kernel);

}  // namespace ptx::filter
