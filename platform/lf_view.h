// The line-end view of a file: each LF that no CR precedes reads as CR LF,
// so that a file with Unix line ends reads exactly as its DOS twin. A CR LF
// and a lone CR read as they are. The view is a property of a handle opened
// for reading while the host has it switched on (ptxplat_set_lf_view); every
// position of such a handle (reads, seeks, the file manager's record
// position) is a position in the view.
//
// Memory stays constant: the view keeps where it stands (a view position
// and the file position behind it), where its last read began, and, past a
// close, the last position of a few files, which is where a file on
// removable media opened again is asked to stand. A seek elsewhere counts
// lone LFs forward from the nearest of these points, or from the start.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>

#include "lf_place.h"
#include "read_ahead.h"

namespace ptx::plat {

// Whether handles opened for reading from now on get the view.
void set_lf_view(bool on);
bool lf_view_on();

// The file a view belongs to; a changed size or time makes a new file.
struct LfFileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
};

struct LfView {
    bool active = false;
    LfFileKey file;
    LfPlace at;         // where the handle stands
    LfPlace lastRead;   // where its last read began
};

// Starts the view on a handle just opened at the start of the file, or
// leaves it off when the view is switched off.
void lf_view_begin(LfView& view, const struct ::stat& st);

// Reads count view bytes at the view position from the handle's
// read-ahead: fewer only at the end of the file. -1 (errno set; ENOMEM when
// the read-ahead has no buffer) consumes nothing, as a failed read of the
// file itself. Where the read-ahead may read on a thread, the view is made
// there, and view.at stands still until the reader stops (ReadAhead::halt).
ssize_t lf_view_read(LfView& view, ReadAhead& ahead, int fd, void* dst, uint16_t count);

// Moves to a view position: the descriptor to the file position behind it,
// the read-ahead dropped. False (errno set) when the file cannot be read to
// find it; nothing changes then.
bool lf_view_seek(LfView& view, ReadAhead& ahead, int fd, uint64_t target);

// The length of the view (the file's length plus its lone LFs). False
// (errno set) when the file cannot be read.
bool lf_view_size(LfView& view, int fd, uint64_t* size);

// The handle is closing: its place is remembered for the file's next open.
void lf_view_end(LfView& view);

}  // namespace ptx::plat
