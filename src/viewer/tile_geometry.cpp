/*
 * Maps pages, tiles and view pieces to device-pixel rectangles, and chooses which tiles are drawn
 * and in what order. Scales become integer keys in steps of 1/1024. Lengths in points round up to
 * whole pixels. Tiles sit on a fixed tileSize grid, while view pieces carry their own pixel
 * rectangle. tilesCovering lists the grid cells an area touches, from its middle out; intersection
 * and uncoveredParts do rectangle arithmetic; tileBatch picks the block of waiting tiles one
 * worker draws in a single pass. Every function here is pure and shares no state.
 */
#include "viewer/tile_geometry.h"

#include <algorithm>
#include <cmath>

namespace viewer {

// Rounds to the nearest 1/1024: 1.5 and 1.50001 both give 1536, so a tile is found again at a
// scale that differs only by float noise.
int scaleKeyOf(double scale) {
    return static_cast<int>(std::lround(scale * 1024));
}

// Exact only on the 1/1024 grid: 1536 gives back 1.5, but a scale off the grid comes back rounded.
double scaleOfKey(int key) {
    return key / 1024.0;
}

// Rounds up so a partly covered pixel counts, less 1e-6 so float noise adds no pixel: 612 points
// at 1.5 give 918, and a product such as 918.0000000001 still gives 918, while 100.3 at 2 (200.6)
// gives 201.
int devicePixels(double points, double scale) {
    return static_cast<int>(std::ceil(points * scale - 1e-6));
}

pdf::PixelArea pageArea(pdf::PageSize size, double scale) {
    return {0, 0, devicePixels(size.width, scale), devicePixels(size.height, scale)};
}

// A page with no extent (longest side 0) falls back to scale 1 rather than dividing by zero.
double previewScale(pdf::PageSize size) {
    const double longest = std::max(size.width, size.height);
    return longest > 0 ? previewLongestSide / longest : 1;
}

// For a Tile the key's column and row are grid indices, multiplied by tileSize; for a ViewPiece
// they are already pixel offsets, and the key carries its own width and height. Either way the
// size is clipped to what is left of the page, so edge tiles come out narrower and a tile wholly
// past the edge comes out 0 wide.
pdf::PixelArea tileArea(const WorkKey& key, pdf::PageSize pageSize) {
    const pdf::PixelArea page = pageArea(pageSize, scaleOfKey(key.scaleKey));
    const bool piece = key.kind == JobKind::ViewPiece;
    pdf::PixelArea area{piece ? key.column : key.column * tileSize,
                        piece ? key.row : key.row * tileSize, 0, 0};
    area.width = std::clamp(page.width - area.x, 0, piece ? key.width : tileSize);
    area.height = std::clamp(page.height - area.y, 0, piece ? key.height : tileSize);
    return area;
}

std::vector<WorkKey> tilesCovering(std::uint64_t generation, int page, double scale,
                                   pdf::PixelArea area) {
    std::vector<WorkKey> tiles;
    if (area.width <= 0 || area.height <= 0)
        return tiles;
    const int key = scaleKeyOf(scale);
    // Uses the last pixel, not the end, so an area ending on a grid line adds no column: x 0 with
    // width tileSize covers column 0 only.
    const int firstColumn = area.x / tileSize, lastColumn = (area.x + area.width - 1) / tileSize;
    const int firstRow = area.y / tileSize, lastRow = (area.y + area.height - 1) / tileSize;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            tiles.push_back({generation, page, JobKind::Tile, key, column, row});
    // Tiles are ranked by squared distance from their centre to the area's middle; stable_sort
    // keeps row-major order among equal distances, so the order is repeatable.
    const double middleX = area.x + area.width / 2.0, middleY = area.y + area.height / 2.0;
    auto distance = [&](const WorkKey& tile) {
        const double x = (tile.column + 0.5) * tileSize - middleX;
        const double y = (tile.row + 0.5) * tileSize - middleY;
        return x * x + y * y;
    };
    std::stable_sort(tiles.begin(), tiles.end(),
                     [&](const WorkKey& a, const WorkKey& b) { return distance(a) < distance(b); });
    return tiles;
}

// Edges that only touch count as no overlap; the empty result is a default area whose width
// callers test.
pdf::PixelArea intersection(pdf::PixelArea a, pdf::PixelArea b) {
    const int x0 = std::max(a.x, b.x), x1 = std::min(a.x + a.width, b.x + b.width);
    const int y0 = std::max(a.y, b.y), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x0 >= x1 || y0 >= y1)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Each cut splits every part it overlaps into up to four pieces: full-width strips above and below
// the overlap, then pieces left and right of it within the overlap's rows, so the parts never
// overlap each other. Example: area 0,0,10,10 minus 3,3,4,4 leaves 0,0,10,3, then 0,7,10,3, then
// 0,3,3,4, then 7,3,3,4. An empty area gives an empty list.
std::vector<pdf::PixelArea> uncoveredParts(pdf::PixelArea area,
                                           const std::vector<pdf::PixelArea>& covered) {
    std::vector<pdf::PixelArea> parts;
    if (area.width > 0 && area.height > 0)
        parts.push_back(area);
    for (const pdf::PixelArea& cut : covered) {
        if (cut.width <= 0 || cut.height <= 0)
            continue;
        std::vector<pdf::PixelArea> left;
        for (const pdf::PixelArea& part : parts) {
            const pdf::PixelArea overlap = intersection(part, cut);
            if (overlap.width <= 0) {
                left.push_back(part);
                continue;
            }
            const int x0 = overlap.x, x1 = overlap.x + overlap.width;
            const int y0 = overlap.y, y1 = overlap.y + overlap.height;
            // Above, below, then beside the cut within the band it crosses.
            if (part.y < y0)
                left.push_back({part.x, part.y, part.width, y0 - part.y});
            if (y1 < part.y + part.height)
                left.push_back({part.x, y1, part.width, part.y + part.height - y1});
            if (part.x < x0)
                left.push_back({part.x, y0, x0 - part.x, y1 - y0});
            if (x1 < part.x + part.width)
                left.push_back({x1, y0, part.x + part.width - x1, y1 - y0});
        }
        parts = std::move(left);
    }
    return parts;
}

// Starts from the bounding box of `first` and every waiting tile. The share is this picture's
// waiting and under-way tiles divided among the workers, rounded up and at least 1; a worker count
// of 0 is read as 1.
TileSpan tileBatch(std::pair<int, int> first, const std::set<std::pair<int, int>>& waiting,
                   size_t underWay, size_t workers) {
    TileSpan span{first.first, first.second, first.first, first.second};
    for (const auto& [column, row] : waiting) {
        span.left = std::min(span.left, column), span.right = std::max(span.right, column);
        span.top = std::min(span.top, row), span.bottom = std::max(span.bottom, row);
    }
    workers = std::max<size_t>(workers, 1);
    const size_t share = std::max<size_t>((waiting.size() + underWay + workers - 1) / workers, 1);
    const int width = span.right - span.left + 1, height = span.bottom - span.top + 1;
    if (waiting.size() == static_cast<size_t>(width) * static_cast<size_t>(height)) {
        // All of a rectangle waits (a new view): strips of it across the longer side.
        const int parts = static_cast<int>((waiting.size() + share - 1) / share);
        const bool columns = width >= height;
        const int from = columns ? span.left : span.top, length = columns ? width : height;
        const int at = (columns ? first.first : first.second) - from;
        int part = 0;
        while (from + length * (part + 1) / parts <= from + at)
            ++part;
        const int start = from + length * part / parts,
                  end = from + length * (part + 1) / parts - 1;
        (columns ? span.left : span.top) = start;
        (columns ? span.right : span.bottom) = end;
        return span;
    }
    // The batch now grows from `first` alone, and only by whole columns or rows that all wait:
    // right before left, down before up.
    span = {first.first, first.second, first.first, first.second};
    auto allWaiting = [&](int fromColumn, int toColumn, int fromRow, int toRow) {
        for (int row = fromRow; row <= toRow; ++row)
            for (int column = fromColumn; column <= toColumn; ++column)
                if (!waiting.count({column, row}))
                    return false;
        return true;
    };
    auto growSideways = [&] {
        if (allWaiting(span.right + 1, span.right + 1, span.top, span.bottom))
            return ++span.right, true;
        if (allWaiting(span.left - 1, span.left - 1, span.top, span.bottom))
            return --span.left, true;
        return false;
    };
    auto growUpOrDown = [&] {
        if (allWaiting(span.left, span.right, span.bottom + 1, span.bottom + 1))
            return ++span.bottom, true;
        if (allWaiting(span.left, span.right, span.top - 1, span.top - 1))
            return --span.top, true;
        return false;
    };
    // A column or a row at a time, the shorter side first, while the share allows.
    for (bool grown = true; grown;) {
        const size_t spanWidth = static_cast<size_t>(span.right - span.left + 1);
        const size_t spanHeight = static_cast<size_t>(span.bottom - span.top + 1);
        const bool wider = (spanWidth + 1) * spanHeight <= share,
                   taller = spanWidth * (spanHeight + 1) <= share;
        grown = spanWidth <= spanHeight ? (wider && growSideways()) || (taller && growUpOrDown())
                                        : (taller && growUpOrDown()) || (wider && growSideways());
    }
    return span;
}

} // namespace viewer
