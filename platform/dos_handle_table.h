// The DOS handle table: 16-bit handles for descriptors, as DOS numbered its
// open files. Handles run from 5 (0 to 4 were the standard devices, and 0
// means "not open" to the file manager) and the lowest free one is reused.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "lf_view.h"
#include "read_ahead.h"

namespace ptx::plat {

inline constexpr uint16_t kFirstDosHandle = 5;
inline constexpr uint16_t kDosHandleEnd = 255;  // handles are 5..254, as a byte-wide table held

struct DosHandleSlot {
    int fd = -1;  // -1: free
    bool exclusive = false;
    dev_t dev = 0;
    ino_t ino = 0;
    ReadAhead ahead;
    LfView view;  // active: reads and seeks are in the line-end view
};

// The slot of an open handle, or null.
DosHandleSlot* dos_handle_slot(uint16_t handle);

// Takes ownership of fd for a file known by dev/ino; returns its handle, or
// 0 (fd closed) when every handle is in use.
uint16_t dos_handle_adopt_file(int fd, bool exclusive, dev_t dev, ino_t ino);

// True when opening the file dev/ino (exclusively or not) would violate the
// sharing of a handle already open on it.
bool dos_handle_share_conflict(dev_t dev, ino_t ino, bool exclusive);

// Before a write through `writer`: the other handles on the same file give
// up what they read ahead, so that their next read sees the new bytes, as
// it would without read-ahead.
void dos_handle_forget_read_ahead(const DosHandleSlot& writer);

// Takes ownership of fd (any descriptor; the file is looked up with fstat);
// returns 0 (and closes fd) when the table is full. For tests.
uint16_t dos_handle_adopt(int fd, bool exclusive, const char* utf8Path);

// The descriptor behind a handle, -1 when not open. For looking (fstat);
// reading or seeking through it bypasses the handle's read-ahead, whose
// bytes lie ahead of the descriptor's offset.
int dos_handle_fd(uint16_t handle);

// Handles open now, for hosts and tests that prove nothing is left open.
uint16_t dos_open_handle_count();

// Frees the handle and hands back its descriptor (-1 when not open); the
// caller closes it.
int dos_handle_release(uint16_t handle);

}  // namespace ptx::plat
