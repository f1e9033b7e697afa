/*
 * Decodes the preamble tokens into plain fields that the writers query. Each token replaces what
 * an earlier one of its kind set, and a payload too short for its count leaves the list empty. The
 * selected face is looked up only when asked for, so its index is checked against the table then.
 */
#include "import/document_setup.h"

#include <cstring>

#include "plaintx.h"

namespace ptx::host {

namespace {
// Low byte first; the caller makes sure that at + 1 is inside the payload.
uint16_t u16(std::span<const uint8_t> p, std::size_t at) {
    return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}
}  // namespace

bool DocumentSetup::apply(uint16_t code, std::span<const uint8_t> payload) {
    switch (code) {
    case IT_TAB_RULER: {
        tabStops.clear();
        if (payload.size() < 2) return true;
        // A count of 5 in a 10-byte payload gives min(5, 8 / 4) = 2 stops.
        const std::size_t count = std::min<std::size_t>(u16(payload, 0), (payload.size() - 2) / 4);
        // Entries are four bytes apart, and only the first two of each are used.
        for (std::size_t i = 0; i < count; ++i) tabStops.push_back(u16(payload, 2 + 4 * i));
        return true;
    }
    case IT_FACE_NAME_TABLE: {
        faces.clear();
        if (payload.size() < 2) return true;
        constexpr std::size_t kEntry = 72;
        const std::size_t count = std::min<std::size_t>(u16(payload, 0), (payload.size() - 2) / kEntry);
        for (std::size_t i = 0; i < count; ++i) {
            const auto e = payload.subspan(2 + kEntry * i, kEntry);
            FaceEntry f;
            const auto* name = reinterpret_cast<const char*>(e.data());
            // A name may fill all 64 bytes with no terminator, hence the bounded length.
            f.name.assign(name, strnlen(name, 64));
            f.charset = e[64];
            f.family = e[65];
            f.fontid = u16(e, 66);
            faces.push_back(std::move(f));
        }
        return true;
    }
    case IT_FACE:
        face = payload.size() >= 2 ? u16(payload, 0) : -1;
        return true;
    default:
        return false;
    }
}

const FaceEntry* DocumentSetup::selected_face() const {
    if (face < 0 || static_cast<std::size_t>(face) >= faces.size()) return nullptr;
    return &faces[static_cast<std::size_t>(face)];
}

bool DocumentSetup::monospace() const {
    const FaceEntry* f = selected_face();
    // The low four bits do not matter: 0x31 masks to 0x30 and counts as fixed-pitch.
    return f != nullptr && (f->family & 0xF0) == kFamilyModern;
}

uint16_t DocumentSetup::tab_interval() const {
    return tabStops.empty() ? 0 : tabStops.front();
}

}  // namespace ptx::host
