/*
 * Lays out a document's pages top to bottom in points: tops_ holds each page's top and sizes_ its
 * size, and these answer which page lies at a given height. viewOfStackedPage turns a view of the
 * whole stack into a view of one page at the same zoom and position.
 */
#include "viewer/page_stack.h"

#include <algorithm>

namespace viewer {

PageStack::PageStack(const std::vector<std::optional<pdf::PageSize>>& sizes,
                     pdf::PageSize assumed) {
    sizes_.reserve(sizes.size());
    tops_.reserve(sizes.size());
    for (const auto& size : sizes) {
        const pdf::PageSize page = size.value_or(assumed);
        // Each top is the previous bottom plus the gap: heights 842 and 595 give tops 0 and 850
        // and a stack 1445 high.
        tops_.push_back(sizes_.empty() ? 0 : height_ + gap);
        height_ = tops_.back() + page.height;
        width_ = std::max(width_, page.width);
        sizes_.push_back(page);
    }
}

pdf::PageSize PageStack::pageSize(int page) const {
    // Page numbers outside 1..pageCount give a default PageSize.
    return page >= 1 && page <= pageCount() ? sizes_[static_cast<size_t>(page - 1)]
                                            : pdf::PageSize{};
}

Point PageStack::pageCorner(int page) const {
    if (page < 1 || page > pageCount())
        return {};
    const auto at = static_cast<size_t>(page - 1);
    // The page is centred across the widest one: 595 wide in an 842-wide stack gives x 123.5.
    return {(width_ - sizes_[at].width) / 2, tops_[at]};
}

int PageStack::pageAt(double y) const {
    if (empty())
        return 0;
    // The last page whose top is not below y; in a gap, the page after it.
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    // A y above the first top gives 0 here, which the clamp raises to page 1.
    int page = static_cast<int>(after - tops_.begin());
    // With tops 0 and 850 and a first page 842 high, y 845 first finds page 1, lies past its
    // bottom, and becomes page 2.
    if (page >= 1 && page < pageCount() &&
        y > tops_[static_cast<size_t>(page - 1)] + sizes_[static_cast<size_t>(page - 1)].height)
        ++page;
    return std::clamp(page, 1, pageCount());
}

std::vector<int> PageStack::pagesBetween(double top, double bottom) const {
    std::vector<int> pages;
    if (empty() || bottom < top)
        return pages;
    // Starts at the page under top and stops at the first page whose top lies past bottom.
    for (int page = pageAt(top); page <= pageCount(); ++page) {
        if (tops_[static_cast<size_t>(page - 1)] > bottom)
            break;
        pages.push_back(page);
    }
    return pages;
}

ViewState viewOfStackedPage(const ViewState& stackView, const PageStack& stack, int page) {
    const Point stackOrigin = pageOrigin(stackView);
    const double scale = pixelsPerPoint(stackView);
    ViewState view = stackView;
    view.page = stack.pageSize(page);
    view.fit = FitMode::None;
    view.zoom = effectiveZoom(stackView);
    // Bounded by the whole stack, whose fit is the smallest zoom: never clamped to another.
    view.fitPage = stack.size();
    const Point corner = stack.pageCorner(page);
    // The stack origin plus the corner in pixels: scale 2, origin (10, 20) and corner (123.5, 850)
    // give (257, 1720).
    view.placed = Point{stackOrigin.x + corner.x * scale, stackOrigin.y + corner.y * scale};
    return view;
}

} // namespace viewer
