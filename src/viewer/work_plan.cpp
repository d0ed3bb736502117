#include "viewer/work_plan.h"

#include "viewer/tile_geometry.h"

#include <algorithm>
#include <cmath>

namespace viewer {

double deviceScaleOf(const ViewState& view, double deviceRatio) {
    return scaleOfKey(scaleKeyOf(pixelsPerPoint(view) * deviceRatio));
}

pdf::PixelArea visibleDeviceArea(const ViewState& view, double deviceRatio) {
    const double toDevice = deviceScaleOf(view, deviceRatio) / pixelsPerPoint(view);
    const Rect seen = visiblePageArea(view);
    if (seen.empty())
        return {};
    const int left = static_cast<int>(std::floor(seen.x * toDevice));
    const int top = static_cast<int>(std::floor(seen.y * toDevice));
    const int right = static_cast<int>(std::ceil((seen.x + seen.width) * toDevice));
    const int bottom = static_cast<int>(std::ceil((seen.y + seen.height) * toDevice));
    return {left, top, right - left, bottom - top};
}

WorkPlan planWork(const PlanInput& input) {
    WorkPlan plan;
    const ShownPage& shown = input.shown;
    if (shown.page == 0)
        return plan;
    auto& jobs = plan.jobs;
    auto pageWork = [&](int page, const ViewState* view) {
        jobs.push_back({shown.generation, page, JobKind::Record});
        const WorkKey preview{shown.generation, page, JobKind::Preview};
        if (!view) {
            jobs.push_back(preview);
            return;
        }
        const double scale = deviceScaleOf(*view, input.deviceRatio);
        // Near the preview's own size the tiles come as fast as the preview would: they go
        // first, and the preview is drawn afterwards to stand in when zooming or panning.
        const bool tilesFirst =
            std::max(view->page.width, view->page.height) * scale <= previewLongestSide * 3;
        if (!tilesFirst)
            jobs.push_back(preview);
        if (page == shown.page)
            jobs.insert(jobs.end(), input.viewPieces.begin(), input.viewPieces.end());
        for (const WorkKey& tile : tilesCovering(shown.generation, page, scale,
                                                 visibleDeviceArea(*view, input.deviceRatio)))
            jobs.push_back(tile);
        if (tilesFirst)
            jobs.push_back(preview);
    };
    pageWork(shown.page, shown.sizeKnown ? &input.view : nullptr);
    plan.foreground = jobs.size();
    // The pages a reader turns to next, as they will first be seen.
    for (int neighbour : {shown.page + 1, shown.page - 1}) {
        if (neighbour < 1 || neighbour > input.pageCount)
            continue;
        const auto size = input.recordedSize ? input.recordedSize(neighbour) : std::nullopt;
        const ViewState next = size ? withPage(input.view, *size) : input.view;
        pageWork(neighbour, size ? &next : nullptr);
    }
    for (int page : input.thumbnailPages) {
        jobs.push_back({shown.generation, page, JobKind::Record});
        jobs.push_back({shown.generation, page, JobKind::Preview});
    }
    return plan;
}

std::vector<WorkKey> newViewPieces(const ShownPage& shown, const ViewState& view,
                                   double deviceRatio, const CachedImage& cached) {
    std::vector<WorkKey> pieces;
    if (shown.page == 0 || !shown.sizeKnown)
        return pieces;
    const double scale = deviceScaleOf(view, deviceRatio);
    const pdf::PixelArea seen = visibleDeviceArea(view, deviceRatio);
    const bool larger =
        view.page.width * scale > seen.width + 1 || view.page.height * scale > seen.height + 1;
    if (!larger || seen.width <= 0 || seen.height <= 0)
        return pieces;
    for (const WorkKey& tile : tilesCovering(shown.generation, shown.page, scale, seen))
        if (cached(tile))
            return pieces;
    // Halves across the longer side, one for each worker.
    const bool sideBySide = seen.width >= seen.height;
    for (int half = 0; half < 2; ++half) {
        pdf::PixelArea piece = seen;
        if (sideBySide) {
            piece.width = half == 0 ? seen.width / 2 : seen.width - seen.width / 2;
            piece.x += half == 0 ? 0 : seen.width / 2;
        } else {
            piece.height = half == 0 ? seen.height / 2 : seen.height - seen.height / 2;
            piece.y += half == 0 ? 0 : seen.height / 2;
        }
        pieces.push_back({shown.generation, shown.page, JobKind::ViewPiece, scaleKeyOf(scale),
                          piece.x, piece.y, piece.width, piece.height});
    }
    return pieces;
}

std::vector<std::pair<WorkKey, PageImage>> sharpPieces(const ShownPage& shown,
                                                       const ViewState& view, double deviceRatio,
                                                       const std::vector<WorkKey>& viewPieces,
                                                       const CachedImage& cached) {
    std::vector<std::pair<WorkKey, PageImage>> sharp;
    if (shown.page == 0 || !shown.sizeKnown)
        return sharp;
    const double scale = deviceScaleOf(view, deviceRatio);
    for (const WorkKey& tile :
         tilesCovering(shown.generation, shown.page, scale, visibleDeviceArea(view, deviceRatio)))
        if (auto image = cached(tile))
            sharp.emplace_back(tile, std::move(image));
    for (const WorkKey& piece : viewPieces)
        if (piece.generation == shown.generation && piece.page == shown.page &&
            piece.scaleKey == scaleKeyOf(scale))
            if (auto image = cached(piece))
                sharp.emplace_back(piece, std::move(image));
    return sharp;
}

std::vector<pdf::PixelArea> unsharpParts(const ViewState& view, double deviceRatio,
                                         const std::vector<std::pair<WorkKey, PageImage>>& sharp) {
    std::vector<pdf::PixelArea> covered;
    covered.reserve(sharp.size());
    for (const auto& [key, image] : sharp)
        covered.push_back(tileArea(key, view.page));
    return uncoveredParts(visibleDeviceArea(view, deviceRatio), covered);
}

} // namespace viewer
