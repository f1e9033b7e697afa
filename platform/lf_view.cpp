// The line-end view: reading, seeking, and the places remembered across a
// close.
#include "lf_view.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "lf_expanders.h"
#include "syscalls.h"

namespace ptx::plat {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

bool g_on = false;

bool same_file(const LfFileKey& a, const LfFileKey& b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// The last place of the few files closed most recently: a file on removable
// media is closed after every read and opened again at the same place.
struct Remembered {
    bool used = false;
    LfFileKey file;
    LfPlace place;
};
std::array<Remembered, 8> g_remembered;
std::size_t g_nextRemembered = 0;

const LfPlace* remembered_place(const LfFileKey& file) {
    for (const Remembered& r : g_remembered) {
        if (r.used && same_file(r.file, file)) return &r.place;
    }
    return nullptr;
}

void remember(const LfFileKey& file, const LfPlace& place) {
    for (Remembered& r : g_remembered) {
        if (r.used && same_file(r.file, file)) {
            r.place = place;
            return;
        }
    }
    g_remembered[g_nextRemembered] = {true, file, place};
    g_nextRemembered = (g_nextRemembered + 1) % g_remembered.size();
}

// Walks from `from` until the view position reaches target or the file
// ends; *ended says whether it ended first (the place is then at the end).
// The descriptor's offset is put back where it was.
bool walk_from(int fd, LfPlace from, uint64_t target, LfPlace* out, bool* ended) {
    LfPlace p = from;
    *ended = false;
    if (sys().lseek(fd, static_cast<off_t>(p.raw), SEEK_SET) < 0) return false;
    uint8_t chunk[4096];
    for (;;) {
        p = lf_place_after(p, nullptr, 0, target);  // an LF owed before the next file byte
        if (p.view >= target) break;
        const ssize_t n = sys().read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            *ended = true;
            break;
        }
        // A chunk that ends at or before the target is passed whole: its
        // view is as long as it plus its lone LFs.
        const auto whole = static_cast<std::size_t>(n);
        const uint64_t viewed = whole + active_lf_expander().lone_count(chunk, whole, p.afterCr);
        if (target - p.view >= viewed) {
            p.view += viewed;
            p.raw += whole;
            p.afterCr = chunk[whole - 1] == kCr;
            continue;
        }
        p = lf_place_after(p, chunk, whole, target);
    }
    *out = p;
    return true;
}

bool walk(int fd, LfPlace from, uint64_t target, LfPlace* out, bool* ended) {
    const off_t saved = sys().lseek(fd, 0, SEEK_CUR);
    if (saved < 0) return false;
    const bool walked = walk_from(fd, from, target, out, ended);
    const int err = errno;
    if (sys().lseek(fd, saved, SEEK_SET) < 0) return false;
    errno = err;
    return walked;
}

}  // namespace

void set_lf_view(bool on) { g_on = on; }

bool lf_view_on() { return g_on; }

void lf_view_begin(LfView& view, const struct ::stat& st) {
    view = LfView{};
    if (!g_on) return;
    view.active = true;
    view.file = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

ssize_t lf_view_read(LfView& view, ReadAhead& ahead, int fd, void* dst, uint16_t count) {
    // On a reader the view is made on its thread: the bytes come as they
    // are, and view.at is brought up to date when the reader stops.
    if (ahead.may_start_thread()) ahead.start_thread(fd, &view.at);
    if (ahead.on_thread()) {
        const ssize_t n = ahead.read(fd, dst, count);
        if (n != ReadAhead::kHandedBack) return n;
    }
    auto* const out = static_cast<uint8_t*>(dst);
    LfPlace p = view.at;
    uint16_t produced = 0;
    if (count > 0 && p.pendingLf) {
        out[produced++] = kLf;
        p.pendingLf = false;
        ++p.view;
    }
    const uint8_t* raw = nullptr;
    const uint16_t want = static_cast<uint16_t>(count - produced);
    const ssize_t n = produced < count ? ahead.peek(fd, want, &raw) : 0;
    if (n == ReadAhead::kNoBuffer) errno = ENOMEM;  // the view reads from the buffer alone
    if (n < 0) return -1;  // nothing consumed, the owed LF still owed
    // Straight from the read-ahead into the caller's buffer. The expansion
    // uses no more file bytes than it makes view bytes, but is handed all
    // the buffer holds: with bytes to read ahead of those it uses, it makes
    // the last view bytes of the read as fast as the others.
    const std::size_t held = n < want ? static_cast<std::size_t>(n) : ahead.unread();
    const LfExpanded e = active_lf_expander().expand(raw, held, out + produced, want, p.afterCr);
    ahead.consume(static_cast<uint32_t>(e.taken));
    produced = static_cast<uint16_t>(produced + e.written);
    p.raw += e.taken;
    p.view += e.written;
    p.afterCr = e.afterCr;
    p.pendingLf = e.half;
    view.lastRead = view.at;
    view.at = p;
    return produced;
}

bool lf_view_seek(LfView& view, ReadAhead& ahead, int fd, uint64_t target) {
    // The nearest known place at or before the target.
    LfPlace from{};
    const LfPlace* known[] = {&view.at, &view.lastRead, remembered_place(view.file)};
    for (const LfPlace* c : known) {
        if (c != nullptr && c->view <= target && c->view >= from.view) from = *c;
    }
    LfPlace p;
    bool ended = false;
    if (!walk(fd, from, target, &p, &ended)) return false;
    if (ended) {
        // Past the end of the view: past the end of the file by as much.
        p.raw += target - p.view;
        p.view = target;
        p.afterCr = false;
    }
    if (sys().lseek(fd, static_cast<off_t>(p.raw), SEEK_SET) < 0) return false;
    ahead.drop();
    view.at = p;
    view.lastRead = p;
    return true;
}

bool lf_view_size(LfView& view, int fd, uint64_t* size) {
    // From the furthest known place that still lies within the file.
    LfPlace from{};
    const LfPlace* known[] = {&view.at, &view.lastRead};
    for (const LfPlace* c : known) {
        if (c->raw <= static_cast<uint64_t>(view.file.size) && c->view >= from.view) from = *c;
    }
    LfPlace end;
    bool ended = false;
    if (!walk(fd, from, UINT64_MAX, &end, &ended)) return false;
    *size = end.view;
    return true;
}

void lf_view_end(LfView& view) {
    if (view.active) remember(view.file, view.at);
    view = LfView{};
}

}  // namespace ptx::plat
