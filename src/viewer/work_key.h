#pragma once
// The pieces of work the renderer does for a page, and the key each is cached under.
#include "pdf/page_source.h"

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>

namespace viewer {

using PageImage = std::shared_ptr<const pdf::PixelImage>;

// Device pixels. Drawing walks the page's whole display list, however little of the page it
// draws, till the page is sorted: a worker draws neighbouring tiles that are waiting in one
// walk, sharing the tiles in view among the workers.
inline constexpr int tileSize = 256;
inline constexpr int previewLongestSide = 512;
// What the view newly shows is drawn in about this many pieces, taken by the workers in turn;
// less than this many pixels missing is left to the tiles. One a worker: every piece walks the
// page's whole display list, and on real plots four pieces' walks cost more than the better
// balance between the two workers gained.
inline constexpr int piecesPerView = 2;
inline constexpr long minPieceArea = 2L * tileSize * tileSize;

// Record: the page read once into a display list, which everything else is drawn from.
// Preview: the whole page small, standing in while sharper pictures are drawn.
// Tile: a square of the page at one scale.
// Glimpse: a first look at a page still being read, drawn from what was read so far at the
// preview's size; it is never asked for, the preview takes its place.
// ViewPiece: a piece of the page exactly as far as the window shows it, drawn for what the
// reader newly sees (a new page, zoom or scroll) where no tile is: fewer pixels than the tiles
// around it, sooner sharp. Tiles follow only where no piece covers the view.
// Sort: the page's record sorted by where its drawing lies, once the reader has the page: a view
// zoomed in, a tile or a loupe then walks only the drawing that lies there. Cached as the record.
// Mirror: the page read again (and sorted where that pays) from a second opening of the document,
// the second worker's own: MuPDF guards every reference count in a document's family with one
// lock, which two workers drawing from one record pass to each other for every item they walk (a
// fifth of a zoom's drawing on a dense sheet); each worker then draws from a record of its own.
enum class JobKind { Record, Preview, Tile, Glimpse, ViewPiece, Sort, Mirror };

// A worker waiting for the page the reader waits for, while another reads it, takes a glimpse
// once the reading has taken this long.
inline constexpr std::chrono::milliseconds defaultGlimpseAfter{4};

struct WorkKey {
    std::uint64_t generation = 0;
    int page = 0;
    JobKind kind = JobKind::Tile;
    int scaleKey = 0; // tiles and view pieces
    int column = 0;   // of a tile; a view piece's left edge in device pixels
    int row = 0;      // of a tile; a view piece's top edge
    int width = 0;    // a view piece's, in device pixels
    int height = 0;
    auto operator<=>(const WorkKey&) const = default;
};

} // namespace viewer
