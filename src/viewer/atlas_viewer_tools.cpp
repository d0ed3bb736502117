#include "viewer/atlas_viewer.h"

#include "ui/page_canvas.h"

#include <algorithm>

// What the tools for part of a sheet ask of the page shown (where a view point lies on it, what
// of it is seen, zooming to a part of it), the tools' hold on the page's drags, and the colours
// pictures are drawn in.

namespace viewer {

std::optional<ViewState> AtlasViewer::currentPageView() const {
    if (continuous_)
        return sizeRead(currentPage_)
                   ? std::optional(viewOfStackedPage(view_, stack_, currentPage_))
                   : std::nullopt;
    return shown_.sizeKnown ? std::optional(view_) : std::nullopt;
}

std::optional<Rect> AtlasViewer::shownPart() const {
    const auto page = currentPageView();
    if (!page)
        return std::nullopt;
    const Rect seen = visiblePageArea(*page);
    const double scale = pixelsPerPoint(*page);
    if (seen.empty() || !(scale > 0))
        return std::nullopt;
    return Rect{seen.x / scale, seen.y / scale, seen.width / scale, seen.height / scale};
}

std::optional<Rect> AtlasViewer::pageAreaOfViewRect(QRectF rect) const {
    const auto page = currentPageView();
    if (!page)
        return std::nullopt;
    const QRectF seen = rect.normalized();
    const Point from = pagePointAt(*page, {seen.left(), seen.top()});
    const Point to = pagePointAt(*page, {seen.right(), seen.bottom()});
    const double left = std::clamp(from.x, 0.0, page->page.width);
    const double top = std::clamp(from.y, 0.0, page->page.height);
    const double right = std::clamp(to.x, 0.0, page->page.width);
    const double bottom = std::clamp(to.y, 0.0, page->page.height);
    if (!(right - left > 0.5) || !(bottom - top > 0.5))
        return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

std::optional<pdf::PageSize> AtlasViewer::currentPageSize() const {
    const auto page = currentPageView();
    return page ? std::optional(page->page) : std::nullopt;
}

std::optional<Point> AtlasViewer::pagePointOfView(QPointF at) const {
    const auto page = currentPageView();
    return page ? std::optional(pagePointAt(*page, {at.x(), at.y()})) : std::nullopt;
}

void AtlasViewer::setPointingTool(std::function<void(QPointF, bool)> pointer) {
    pointer_ = std::move(pointer);
    if (canvas_)
        canvas_->setPointingTool(pointer_ != nullptr);
}

void AtlasViewer::setRectangleTool(std::function<void(QRectF)> dragged) {
    rectangleDragged_ = std::move(dragged);
    if (canvas_)
        canvas_->setRectangleTool(rectangleDragged_ != nullptr);
}

void AtlasViewer::zoomToViewRect(QRectF rect) {
    auto area = pageAreaOfViewRect(rect);
    if (!area)
        return;
    if (continuous_) { // on the stack, from the current page's corner
        const Point at = stack_.pageCorner(currentPage_);
        area->x += at.x;
        area->y += at.y;
    }
    applyView(zoomedToArea(view_, *area));
}

void AtlasViewer::setColourMode(ColourMode mode) {
    if (mode == colourMode_)
        return;
    colourMode_ = mode;
    tiles_->setColourMode(mode);
    tiles_->dropPictures(); // drawn again from the pages read
    lastSharpScaleKey_ = 0;
    requestWork();
    repaint();
}

} // namespace viewer
