#include "writers/monospace_tabs.h"

namespace ptx::host {

bool regular_ruler(const std::vector<uint16_t>& stops) {
    if (stops.empty() || stops.front() == 0) return false;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (stops[i] != stops.front() * (i + 1)) return false;
    }
    return true;
}

std::vector<uint16_t> document_tab_stops(const DocumentSetup& setup) {
    if (!setup.monospace() || !regular_ruler(setup.tabStops)) return setup.tabStops;
    constexpr unsigned interval = kMonoCellTwips * kDosTabColumns;
    std::vector<uint16_t> stops;
    for (unsigned at = interval; at <= setup.tabStops.back(); at += interval) stops.push_back(static_cast<uint16_t>(at));
    return stops;
}

}  // namespace ptx::host
