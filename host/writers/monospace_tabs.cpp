/*
 * Chooses tab stops in twips: regular rulers of monospaced documents, and cell layouts, are
 * rebuilt on the character cell.
 */
#include "writers/monospace_tabs.h"

namespace ptx::host {

// Stops 720, 1440, 2160 pass; 720, 1500 fails, as does an empty ruler or a first stop of 0.
bool regular_ruler(const std::vector<uint16_t>& stops) {
    if (stops.empty() || stops.front() == 0) return false;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (stops[i] != stops.front() * (i + 1)) return false;
    }
    return true;
}

namespace {

std::vector<uint16_t> stops_every_8_cells(unsigned width) {
    // 120 * 8 = 960 twips, so a width of 9600 yields ten stops and one under 960 yields none.
    constexpr unsigned interval = kMonoCellTwips * kDosTabColumns;
    std::vector<uint16_t> stops;
    for (unsigned at = interval; at <= width; at += interval) stops.push_back(static_cast<uint16_t>(at));
    return stops;
}

}  // namespace

std::vector<uint16_t> document_tab_stops(const DocumentSetup& setup) {
    if (!setup.monospace() || !regular_ruler(setup.tabStops)) return setup.tabStops;
    return stops_every_8_cells(setup.tabStops.back());
}

std::vector<uint16_t> cell_tab_stops(const DocumentSetup& setup) {
    constexpr unsigned kScreenColumns = 80;
    return stops_every_8_cells(setup.tabStops.empty() ? kScreenColumns * kMonoCellTwips : setup.tabStops.back());
}

}  // namespace ptx::host
