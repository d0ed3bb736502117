#pragma once
// Sheets of paper made from the pages of a PDF, as a PDF of their own: each page is copied once
// as a drawing of its own, and every sheet places it, scaled and clipped to the part printed on
// that sheet, so the sheets stay vector drawings and a page tiled over fifteen sheets costs the
// file about what the page costs once.
#include "pdf/page_source.h"

#include <functional>
#include <string>
#include <vector>

namespace pdf {

struct SheetPlacement {
    double paperWidth = 0, paperHeight = 0; // points, as the sheet comes out of the printer
    // The part of the page printed, in points from the page's top-left corner as it is shown.
    double areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
    double scale = 1;                 // paper points per page point
    double originX = 0, originY = 0;  // where the area's top-left lands, from the paper's top-left
    bool marks = false;               // corner and alignment marks around the area
    std::vector<double> overlapEdges; // marks where a neighbour's area begins: 0 left, 1 top,
                                      // 2 right, 3 bottom, then the distance in paper points
    std::string label;                // a line of small text under the area
};

struct SheetWriting {
    bool ok = false;
    int sheets = 0;
    std::string error; // the PDF library's words when it failed
    bool cancelled = false;
};

// Writes the sheets of `pages` (1-based) of `sourcePdf` to `outputPath`: for each page,
// `layout` is told its size and gives its sheets. `progress` hears the sheets written so far
// and the pages done; returning false stops the writing.
SheetWriting writeSheets(const std::string& sourcePdf, const std::vector<int>& pages,
                         const std::function<std::vector<SheetPlacement>(int, PageSize)>& layout,
                         const std::string& outputPath,
                         const std::function<bool(int pagesDone)>& progress = {});

} // namespace pdf
