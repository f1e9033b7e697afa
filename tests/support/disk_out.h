// The disk leaves the drive: from the nth open of the import on (once, or
// for good) the file cannot be found, as when a diskette has been taken out.
// Opens are counted afresh at each run of an import (call restart() from
// RunConfig::onRunStart). One hook at a time.
#pragma once

namespace ptx::test {

class DiskOutHook {
public:
    DiskOutHook(int nthOpen, bool forGood);
    ~DiskOutHook();
    DiskOutHook(const DiskOutHook&) = delete;
    DiskOutHook& operator=(const DiskOutHook&) = delete;

    static void restart();  // the next open is the first again
};

}  // namespace ptx::test
