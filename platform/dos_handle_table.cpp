// The DOS handle table.
#include "dos_handle_table.h"

#include <sys/stat.h>

#include <array>

#include "syscalls.h"

namespace ptx::plat {
namespace {

// Slot i stands for handle kFirstDosHandle + i and is free while its fd is negative; g_open counts
// the taken ones.
std::array<DosHandleSlot, kDosHandleEnd - kFirstDosHandle> g_slots;
uint16_t g_open = 0;

}  // namespace

DosHandleSlot* dos_handle_slot(uint16_t handle) {
    if (handle < kFirstDosHandle || handle >= kDosHandleEnd) return nullptr;
    DosHandleSlot& s = g_slots[handle - kFirstDosHandle];
    return s.fd < 0 ? nullptr : &s;
}

// Takes over fd: it goes into the lowest free slot, or is closed when none is left, so after a 0
// the caller must not close it again. dev and ino are kept to recognise other handles on the same
// file.
uint16_t dos_handle_adopt_file(int fd, bool exclusive, dev_t dev, ino_t ino) {
    if (fd < 0) return 0;
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
        DosHandleSlot& s = g_slots[i];
        if (s.fd >= 0) continue;
        s.fd = fd;
        s.exclusive = exclusive;
        s.dev = dev;
        s.ino = ino;
        s.ahead.drop();
        s.ahead.allow_thread(false);
        s.view = LfView{};
        ++g_open;
        return static_cast<uint16_t>(kFirstDosHandle + i);
    }
    sys().close(fd);
    return 0;
}

uint16_t dos_handle_adopt(int fd, bool exclusive, const char* /*utf8Path*/) {
    if (fd < 0) return 0;
    struct stat st {};
    if (sys().fstat(fd, &st) != 0) {
        sys().close(fd);
        return 0;
    }
    return dos_handle_adopt_file(fd, exclusive, st.st_dev, st.st_ino);
}

// Two opens of one file clash as soon as either is exclusive: a shared open passes beside shared
// handles, while an exclusive one conflicts with any handle on that file.
bool dos_handle_share_conflict(dev_t dev, ino_t ino, bool exclusive) {
    for (const DosHandleSlot& s : g_slots) {
        if (s.fd >= 0 && s.dev == dev && s.ino == ino && (exclusive || s.exclusive)) return true;
    }
    return false;
}

void dos_handle_forget_read_ahead(const DosHandleSlot& writer) {
    for (DosHandleSlot& s : g_slots) {
        if (&s == &writer || s.fd < 0 || s.dev != writer.dev || s.ino != writer.ino) continue;
        s.ahead.sync(s.fd);  // should the seek fail, the buffer stays: its position is still right
    }
}

// Frees the slot and hands the descriptor back still open, so closing it falls to the caller; -1
// means the handle was not open and nothing changed.
int dos_handle_release(uint16_t handle) {
    DosHandleSlot* s = dos_handle_slot(handle);
    if (s == nullptr) return -1;
    const int fd = s->fd;
    s->fd = -1;
    s->ahead.drop();  // a reader stops here, before its descriptor is closed
    s->ahead.allow_thread(false);
    lf_view_end(s->view);
    --g_open;
    return fd;
}

int dos_handle_fd(uint16_t handle) {
    const DosHandleSlot* s = dos_handle_slot(handle);
    return s == nullptr ? -1 : s->fd;
}

uint16_t dos_open_handle_count() { return g_open; }

}  // namespace ptx::plat
