// The document set-up that the preamble tokens carry (tab ruler, face-name
// table, face), decoded from their payloads for the writers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ptx::host {

inline constexpr uint8_t kFamilyModern = 0x30;  // fixed-pitch faces such as Courier

struct FaceEntry {
    std::string name;  // ANSI
    uint8_t charset = 0;
    uint8_t family = 0;
    uint16_t fontid = 0;
};

struct DocumentSetup {
    std::vector<uint16_t> tabStops;  // twips from the left margin
    std::vector<FaceEntry> faces;
    int face = -1;  // selected entry of faces; -1: the writer's default face

    // Takes IT_TAB_RULER, IT_FACE_NAME_TABLE and IT_FACE; false for any other
    // token. Counts larger than the payload holds are cut to what it holds.
    bool apply(uint16_t code, std::span<const uint8_t> payload);

    const FaceEntry* selected_face() const;
    bool monospace() const;  // the selected face is fixed-pitch
    // The distance between regular stops in twips, 0 when there is no ruler.
    uint16_t tab_interval() const;
};

}  // namespace ptx::host
