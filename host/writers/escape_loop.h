// The one loop by which every writer puts text out: runs of bytes through an
// escape table (escaped_text.h), Ctrl-Z marks held until it is known whether
// text follows them (eof_mark_hold.h), and the bytes a table stops at handed
// to the writer. The writer's sink says what surrounds a run:
//   void run_begins();                           text is about to be written
//   void run_written(const char* p, size_t n);   these bytes were written
//   size_t stop(const uint8_t* p, size_t n);     p[0] is a stop byte other
//                                                than Ctrl-Z: write it (and
//                                                any bytes after it that
//                                                belong to it); returns the
//                                                bytes taken, at least 1
#pragma once

#include <algorithm>
#include <span>

#include "import/eof_mark_hold.h"
#include "writers/escaped_text.h"
#include "writers/output_buffer.h"

namespace ptx::host {

static_assert(escape_room(kEscapeSlice) <= OutputBuffer::kDefaultCapacity / 2);

template <class Sink>
void write_escaped(OutputBuffer& out, const EscapeTable& table, std::span<const uint8_t> text, EofMarkHold& eof,
                   Sink& sink) {
    const uint8_t* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] == kCtrlZ) {
            ++eof.pending;
            ++i;
            continue;
        }
        eof.release([&](uint8_t b) {
            sink.run_begins();
            out.write(table.form[b].data(), table.formLength[b]);
            sink.run_written(table.form[b].data(), table.formLength[b]);
        });
        if (table.length[p[i]] == kStopByte) {
            i += sink.stop(p + i, n - i);
            continue;
        }
        sink.run_begins();
        const std::size_t slice = std::min(n - i, kEscapeSlice);
        char* dst = out.claim(escape_room(slice));
        const EscapeResult r = escape_text(table, p + i, slice, dst);
        sink.run_written(dst, r.written);
        out.commit(r.written);
        i += r.consumed;
    }
}

}  // namespace ptx::host
