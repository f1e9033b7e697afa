// Where a document's tabs stop. The filter's ruler has a stop every half
// inch; a DOS screen had one every 8 columns. In a monospaced document the
// character cell is the measure, so a regular ruler becomes a stop every 8
// cells of the document's fixed-pitch face (Courier 10 point: 6 points, 120
// twips, a cell) over the ruler's width; an irregular ruler is kept as it is.
// A proportional document keeps the ruler.
#pragma once

#include <cstdint>
#include <vector>

#include "import/document_setup.h"

namespace ptx::host {

inline constexpr uint16_t kMonoCellTwips = 120;
inline constexpr uint16_t kDosTabColumns = 8;

std::vector<uint16_t> document_tab_stops(const DocumentSetup& setup);

// A stop every 8 cells of the fixed-pitch face over the ruler's width (80
// cells when there is no ruler), whatever the document's face: for
// paragraphs laid out in cells.
std::vector<uint16_t> cell_tab_stops(const DocumentSetup& setup);

// The ruler's stops lie at every multiple of the first.
bool regular_ruler(const std::vector<uint16_t>& stops);

}  // namespace ptx::host
