#pragma once
// What the viewer asks the renderer for, and what it has to show: functions of the view and of
// what is cached, no widgets. The page shown comes first (what the reader waits for), then the
// pages a reader turns to next, then the thumbnails in view.
#include "viewer/band_costs.h"
#include "viewer/view_state.h"
#include "viewer/work_key.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace viewer {

// Device pixels per point of a view on a screen of `deviceRatio` device pixels per logical
// pixel: a whole scale key, so tiles and their places agree exactly.
double deviceScaleOf(const ViewState& view, double deviceRatio);
// The part of the page in view, in device pixels at that scale.
pdf::PixelArea visibleDeviceArea(const ViewState& view, double deviceRatio);
// Whether the view shows only a part of the page, not the whole of it.
bool showsPartOfPage(const ViewState& view, double deviceRatio);

// The page on the canvas: its document, its number, whether its size (and so the view) is known.
struct ShownPage {
    std::uint64_t generation = 0;
    int page = 0; // 0: none
    bool sizeKnown = false;
    bool operator==(const ShownPage&) const = default;
};

using CachedImage = std::function<PageImage(const WorkKey&)>;

struct WorkPlan {
    std::vector<WorkKey> jobs; // in the order they are to be done
    size_t foreground = 0;     // the first jobs, for the page shown
};

struct PlanInput {
    ShownPage shown;
    int pageCount = 0;
    ViewState view;
    double deviceRatio = 1;
    std::vector<WorkKey> viewPieces; // of the page shown, drawn first at a new scale
    std::vector<int> thumbnailPages; // whose thumbnails are in view
    // The size of a page already read; nothing while it is not.
    std::function<std::optional<pdf::PageSize>(int page)> recordedSize;
};

WorkPlan planWork(const PlanInput& input);

// The pieces to draw for what the view shows that neither a tile there is nor a piece `asked`
// for before covers: at a new page, zoom or scroll, exactly the part newly seen, in bands the
// workers take in turn, `perView` for the whole view, cut where `costs` say they take about as
// long each (equal without). Nothing when only a little is missing (the tiles come as fast).
std::vector<WorkKey> newViewPieces(const ShownPage& shown, const ViewState& view,
                                   double deviceRatio, const CachedImage& cached,
                                   const std::vector<WorkKey>& asked,
                                   const std::vector<BandCost>& costs = {},
                                   int perView = piecesPerView);

// The sharp pictures of the page shown in view at the view's scale: its tiles and the view
// pieces drawn at this scale.
std::vector<std::pair<WorkKey, PageImage>> sharpPieces(const ShownPage& shown,
                                                       const ViewState& view, double deviceRatio,
                                                       const std::vector<WorkKey>& viewPieces,
                                                       const CachedImage& cached);
// The device pixels of the page in view that `sharp` leaves uncovered.
std::vector<pdf::PixelArea> unsharpParts(const ViewState& view, double deviceRatio,
                                         const std::vector<std::pair<WorkKey, PageImage>>& sharp);

} // namespace viewer
