#pragma once
// Where tiles and view pieces lie on a page, which tiles cover an area, and which waiting tiles
// a worker draws together: plain arithmetic on device pixels.
#include "viewer/work_key.h"

#include <set>
#include <utility>
#include <vector>

namespace viewer {

// Scales (device pixels per point) are compared through a whole-number key.
int scaleKeyOf(double scale);
double scaleOfKey(int key);

// Device pixels a length of `points` takes at `scale`.
int devicePixels(double points, double scale);
// The whole page of `size` points in device pixels at `scale`.
pdf::PixelArea pageArea(pdf::PageSize size, double scale);
// The scale at which a page of `size` is drawn as its preview.
double previewScale(pdf::PageSize size);

// The device-pixel area a tile or a view piece covers on a page of `pageSize` points drawn at
// its scale.
pdf::PixelArea tileArea(const WorkKey& key, pdf::PageSize pageSize);
// The tiles covering `area` (device pixels) of a page drawn at `scale`, those nearest the
// middle first.
std::vector<WorkKey> tilesCovering(std::uint64_t generation, int page, double scale,
                                   pdf::PixelArea area);

// Where `a` and `b` overlap; an empty area where they do not.
pdf::PixelArea intersection(pdf::PixelArea a, pdf::PixelArea b);
// The parts of `area` that none of `covered` covers, as rectangles.
std::vector<pdf::PixelArea> uncoveredParts(pdf::PixelArea area,
                                           const std::vector<pdf::PixelArea>& covered);

// Columns and rows of tiles, inclusive.
struct TileSpan {
    int left = 0, top = 0, right = 0, bottom = 0;
    auto operator<=>(const TileSpan&) const = default;
};
// The tiles a worker draws in one walk, starting from the tile `first`: `waiting` are the
// (column, row) of the tiles of its page and scale that wait to be drawn, `first` among them;
// `underWay` how many of them other workers draw now; `workers` how many workers share them.
// A whole waiting rectangle (a new view) is cut in strips across its longer side, one a worker;
// otherwise the span grows round `first` a column or a row at a time while the share allows.
TileSpan tileBatch(std::pair<int, int> first, const std::set<std::pair<int, int>>& waiting,
                   size_t underWay, size_t workers);

} // namespace viewer
