#include "viewer/work_plan.h"

#include "viewer/tile_geometry.h"

#include <algorithm>
#include <cmath>
#include <set>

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

bool showsPartOfPage(const ViewState& view, double deviceRatio) {
    const pdf::PixelArea seen = visibleDeviceArea(view, deviceRatio);
    const pdf::PixelArea page = pageArea(view.page, deviceScaleOf(view, deviceRatio));
    return seen.width < page.width || seen.height < page.height;
}

WorkPlan planWork(const PlanInput& input) {
    WorkPlan plan;
    const ShownPage& shown = input.shown;
    if (shown.page == 0)
        return plan;
    auto& jobs = plan.jobs;
    bool shownPreviewAfterView = false; // not waited for: asked for after the foreground
    auto pageWork = [&](int page, const ViewState* view) {
        jobs.push_back({shown.generation, page, JobKind::Record});
        const WorkKey preview{shown.generation, page, JobKind::Preview};
        if (!view) {
            // The page shown: its size is heard as its reading begins, and the view's pieces are
            // asked for then; the preview must not hold a worker back from them.
            if (page != shown.page)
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
        const pdf::PixelArea seen = visibleDeviceArea(*view, input.deviceRatio);
        std::vector<pdf::PixelArea> pieces; // of the page shown at this scale
        if (page == shown.page)
            for (const WorkKey& piece : input.viewPieces)
                if (piece.scaleKey == scaleKeyOf(scale) &&
                    intersection(tileArea(piece, view->page), seen).width > 0) {
                    jobs.push_back(piece);
                    pieces.push_back(tileArea(piece, view->page));
                }
        // Tiles where no piece covers what is seen: the pieces are kept as long as the tiles.
        for (const WorkKey& tile : tilesCovering(shown.generation, page, scale, seen))
            if (!uncoveredParts(intersection(tileArea(tile, view->page), seen), pieces).empty())
                jobs.push_back(tile);
        // The page shown's preview is not waited for: drawn beside the view's last piece, it
        // shares the page's drawing with it and slows it by half.
        if (tilesFirst && page == shown.page)
            shownPreviewAfterView = true;
        else if (tilesFirst)
            jobs.push_back(preview);
    };
    pageWork(shown.page, shown.sizeKnown ? &input.view : nullptr);
    plan.foreground = jobs.size();
    const WorkKey shownPreview{shown.generation, shown.page, JobKind::Preview};
    if (shown.sizeKnown) {
        if (shownPreviewAfterView)
            jobs.push_back(shownPreview);
        // Sorted next, for what zooming and scrolling draw.
        jobs.push_back({shown.generation, shown.page, JobKind::Sort});
    } else { // its preview stands in first
        jobs.push_back(shownPreview);
    }
    // The pages a reader turns to next, as they will first be seen.
    for (int neighbour : {shown.page + 1, shown.page - 1}) {
        if (neighbour < 1 || neighbour > input.pageCount)
            continue;
        const auto size = input.recordedSize ? input.recordedSize(neighbour) : std::nullopt;
        const ViewState next = size ? withPage(input.view, *size) : input.view;
        pageWork(neighbour, size ? &next : nullptr);
    }
    // Around the view of a page larger than it, a view's width and height each way: a scroll
    // finds them drawn.
    if (shown.sizeKnown && showsPartOfPage(input.view, input.deviceRatio)) {
        const pdf::PixelArea seen = visibleDeviceArea(input.view, input.deviceRatio);
        const double scale = deviceScaleOf(input.view, input.deviceRatio);
        const pdf::PixelArea page = pageArea(input.view.page, scale);
        const pdf::PixelArea across{seen.x - seen.width, seen.y, seen.width * 3, seen.height};
        const pdf::PixelArea along{seen.x, seen.y - seen.height, seen.width, seen.height * 3};
        // Those across the view's edge too: the pieces drew only their part in view.
        const std::set<WorkKey> planned(jobs.begin(), jobs.end());
        std::set<WorkKey> around;
        for (const pdf::PixelArea& band : {across, along})
            for (const WorkKey& tile :
                 tilesCovering(shown.generation, shown.page, scale, intersection(band, page)))
                if (!planned.count(tile) && around.insert(tile).second)
                    jobs.push_back(tile);
    }
    for (int page : input.thumbnailPages) {
        jobs.push_back({shown.generation, page, JobKind::Record});
        jobs.push_back({shown.generation, page, JobKind::Preview});
    }
    if (shown.sizeKnown)
        jobs.push_back({shown.generation, shown.page, JobKind::Mirror});
    return plan;
}

std::vector<WorkKey> newViewPieces(const ShownPage& shown, const ViewState& view,
                                   double deviceRatio, const CachedImage& cached,
                                   const std::vector<WorkKey>& asked,
                                   const std::vector<BandCost>& costs, int perView) {
    std::vector<WorkKey> pieces;
    if (shown.page == 0 || !shown.sizeKnown)
        return pieces;
    const double scale = deviceScaleOf(view, deviceRatio);
    const int key = scaleKeyOf(scale);
    const pdf::PixelArea seen = visibleDeviceArea(view, deviceRatio);
    // Covered: the tiles there are, and the pieces asked for already, drawn or not.
    std::vector<pdf::PixelArea> covered;
    for (const WorkKey& tile : tilesCovering(shown.generation, shown.page, scale, seen))
        if (cached(tile))
            covered.push_back(tileArea(tile, view.page));
    for (const WorkKey& piece : asked)
        if (piece.generation == shown.generation && piece.page == shown.page &&
            piece.scaleKey == key)
            covered.push_back(tileArea(piece, view.page));
    const auto missing = uncoveredParts(seen, covered);
    long missingArea = 0;
    for (const pdf::PixelArea& part : missing)
        missingArea += static_cast<long>(part.width) * part.height;
    if (missingArea < minPieceArea)
        return pieces; // a tile or two: the tiles come as fast
    for (const pdf::PixelArea& part : missing) {
        const long area = static_cast<long>(part.width) * part.height;
        if (area < minPieceArea / 8)
            continue; // a sliver: a walk of the whole list for it would cost more than its tiles
        // Bands from top to bottom, as many as the share of the view the part holds, taken by
        // the workers in turn. Bands, not strips side by side, on a sheet lying wide too: a plot's
        // drawing weighs on one side of the sheet more than the other (its title block and notes
        // at one side), far less its top against its bottom; side by side, one worker drew for
        // half as long again as the other.
        const int bands = static_cast<int>(
            std::clamp<long>((area * std::max(perView, 1) + missingArea - 1) / missingArea, 1,
                             std::min(part.height, 64)));
        const double pageHeight = std::max(pageArea(view.page, scale).height, 1);
        std::vector<int> edges{part.y};
        for (double cut :
             balancedCuts(costs, part.y / pageHeight, (part.y + part.height) / pageHeight, bands))
            edges.push_back(std::clamp(static_cast<int>(std::lround(cut * pageHeight)),
                                       edges.back(), part.y + part.height));
        edges.push_back(part.y + part.height);
        for (size_t band = 0; band + 1 < edges.size(); ++band)
            if (edges[band + 1] > edges[band])
                pieces.push_back({shown.generation, shown.page, JobKind::ViewPiece, key, part.x,
                                  edges[band], part.width, edges[band + 1] - edges[band]});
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
