// Whether a file lies on removable media: the device's own word, and the
// directories a host marks.
#pragma once

#include <sys/types.h>

namespace ptx::plat {

// Directories below which files count as on a diskette, as many as named.
// Also PLAINTX_REMOVABLE (':'-separated), read at first use. Null clears
// them; false for a path longer than any, or when memory runs out.
bool mark_removable(const char* utf8Dir);
bool is_removable(const char* utf8Path);

// True when the block device dev is removable (on Linux its sysfs
// "removable" attribute, or that of the disk a partition belongs to). False
// for files on no block device at all (tmpfs, overlays). When the attribute
// exists but cannot be read the answer is true: a file wrongly taken for
// removable is only closed and reopened more often, while one wrongly taken
// for fixed would keep its handle across a change of disk.
bool device_is_removable(dev_t dev);

// Marks each directory of a ':'-separated list (PLAINTX_REMOVABLE's form),
// all of them; false when one could not be marked.
bool mark_removable_list(const char* list);

// A file counts as removable when it lies on a removable device or under a
// directory marked removable (mark_removable, PLAINTX_REMOVABLE).
bool file_is_removable(dev_t dev, const char* utf8Path);

}  // namespace ptx::plat
