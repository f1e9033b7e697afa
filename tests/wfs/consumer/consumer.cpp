// Writes, reads, measures, renames and deletes a temporary file through the
// file support library, knowing nothing of it but its header.
#include <cstdio>
#include <cstring>

#include "wfs.h"

namespace {

int failures = 0;

// A failed check is reported and counted but does not stop the run, so later steps still execute;
// the count decides the exit status.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "wfs_consumer: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main() {
    FileSpec spec;
    LMEMSET(&spec, 0, sizeof spec);
    spec.flags = FS_UNNAMED;  // a temporary file in the system's directory
    check(FMOpenFirst(&spec, 1, 0x00545850u /* "PTX" */, 0) == FM_OK, "create a temporary file");
    check((spec.flags & (FS_UNNAMED | FS_WRITE)) == (FS_UNNAMED | FS_WRITE), "flags of a created file");

    const char text[] = "one\r\ntwo\r\n";
    uint16_t moved = 0;
    // The minus one leaves out the terminating NUL, so 10 bytes are written.
    check(FMSeqWrite(&spec, sizeof text - 1, text, &moved) == FM_OK && moved == sizeof text - 1, "write");
    check(FMGetEOF(&spec) == sizeof text - 1, "length");
    check(FMSeek(&spec, 5) == FM_OK, "seek");
    char back[8] = {};
    // From offset 5, just past "one\r\n", 5 bytes remain of the 8 asked for: a short sequential
    // read still succeeds, and FM_EOF comes only when nothing is left.
    check(FMSeqRead(&spec, sizeof back, back, &moved) == FM_OK && moved == 5 &&
              std::memcmp(back, "two\r\n", 5) == 0,
          "sequential read");
    check(FMSeqRead(&spec, sizeof back, back, &moved) == FM_EOF && moved == 0, "end of file");
    check(FMRead(&spec, 0, 3, back) == FM_OK && std::memcmp(back, "one", 3) == 0, "positioned read");
    // Bytes 8 to 10 are wanted but the file ends after byte 9; a positioned read reports this as
    // an error.
    check(FMRead(&spec, 8, 3, back) == FM_POSITIONED, "read past the end");

    FileSpec target;
    LMEMCPY(&target, &spec, sizeof target);
    // The copy must not claim the handle that spec holds open.
    target.handle = 0;
    const std::size_t len = std::strlen(target.fullName);
    check(len + 4 < sizeof target.fullName, "room for a new name");
    // Five bytes, so that the NUL moves along with the suffix.
    std::memcpy(target.fullName + len, ".ren", 5);
    check(FMRename(&spec, &target) == FM_OK, "rename");
    // The rename updates spec itself, which the later calls go on using.
    check(std::strcmp(spec.fullName, target.fullName) == 0 && (spec.flags & FS_UNNAMED) == 0,
          "renamed record");
    check(FMRead(&spec, 0, 3, back) == FM_OK && std::memcmp(back, "one", 3) == 0, "read after rename");
    check(FMDelete(&spec) == FM_OK, "delete");
    check(FMGetEOF(&spec) == 0, "a deleted file has no length");
    FMClose(&spec);

    if (failures == 0) {
        std::puts("wfs_consumer: ok");
    }
    return failures == 0 ? 0 : 1;
}
