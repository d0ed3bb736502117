/*
 * Pure functions that take a ViewState (page size in points, view size in pixels, screen dpi, fit
 * mode, stored zoom and scroll) and return numbers or a changed copy, never changing the caller's
 * state. The scale in pixels per point is the effective zoom times dpi/72, and the effective zoom
 * comes from the fit mode or from the stored zoom clamped to [minZoom, maxZoom]. The page's
 * on-screen origin is derived from that scale and the scroll, and most setters end in clampScroll.
 * Zoom labels are formatted and parsed here, and saved places are brought into range.
 */
#include "viewer/view_state.h"

#include "util/text_fold.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace viewer {
namespace {

constexpr const char* fitPageText = "适合页面";
constexpr const char* fitWidthText = "适合宽度";

// A point is 1/72 inch, so at 96 dpi one point is 96/72 ≈ 1.333 pixels.
double pointsToPixels(const ViewState& state) {
    return state.screenDpi / 72.0;
}

bool hasPage(const ViewState& state) {
    return state.page.width > 0 && state.page.height > 0;
}

// A positive fitPage size is fitted instead of the current page; a zero or negative side in it
// falls back to the page.
pdf::PageSize fittedPage(const ViewState& state) {
    return state.fitPage.width > 0 && state.fitPage.height > 0 ? state.fitPage : state.page;
}

} // namespace

// The usable view is reduced by pageMargin on each side and floored at 1 pixel, so the ratio stays
// positive. The smaller ratio wins. Example at 72 dpi: 600×800 usable pixels for a 600×1000 point
// page gives min(1, 0.8) = 0.8.
double fitPageZoom(const ViewState& state) {
    if (!hasPage(state))
        return 1;
    const pdf::PageSize fit = fittedPage(state);
    const double width = std::max(state.viewWidth - 2 * pageMargin, 1.0);
    const double height = std::max(state.viewHeight - 2 * pageMargin, 1.0);
    return std::min(width / fit.width, height / fit.height) / pointsToPixels(state);
}

double fitWidthZoom(const ViewState& state) {
    if (!hasPage(state))
        return 1;
    const double width = std::max(state.viewWidth - 2 * pageMargin, 1.0);
    return width / fittedPage(state).width / pointsToPixels(state);
}

// Capped at maxZoom so that std::clamp(…, minZoom, maxZoom) always has its low bound at or below
// its high bound.
double minZoom(const ViewState& state) {
    return std::min(fitPageZoom(state), maxZoom);
}

double effectiveZoom(const ViewState& state) {
    switch (state.fit) {
    case FitMode::Page:
        return fitPageZoom(state);
    case FitMode::Width:
        return fitWidthZoom(state);
    case FitMode::None:
        break;
    }
    // A zoom that is no number (from a damaged settings file) is actual size.
    return std::clamp(std::isfinite(state.zoom) ? state.zoom : 1.0, minZoom(state), maxZoom);
}

double pixelsPerPoint(const ViewState& state) {
    return effectiveZoom(state) * pointsToPixels(state);
}

double contentWidth(const ViewState& state) {
    return state.page.width * pixelsPerPoint(state) + 2 * pageMargin;
}

double contentHeight(const ViewState& state) {
    return state.page.height * pixelsPerPoint(state) + 2 * pageMargin;
}

// When the scaled page plus margins fits, it is centred. Example: view 1000, content 800 gives
// origin 100 + pageMargin. Otherwise the scroll moves it: origin = pageMargin − scroll.
Point pageOrigin(const ViewState& state) {
    if (state.placed)
        return *state.placed;
    const double width = contentWidth(state), height = contentHeight(state);
    Point origin;
    origin.x = width <= state.viewWidth ? (state.viewWidth - width) / 2 + pageMargin
                                        : pageMargin - state.scrollX;
    origin.y = height <= state.viewHeight ? (state.viewHeight - height) / 2 + pageMargin
                                          : pageMargin - state.scrollY;
    return origin;
}

// The rectangle is in scaled pixels measured from the page's corner. Left is how far the page
// reaches past the view's left edge. Width and height are zero, never negative, when nothing
// shows.
Rect visiblePageArea(const ViewState& state) {
    const Point origin = pageOrigin(state);
    const double scale = pixelsPerPoint(state);
    const double left = std::max(0.0, -origin.x);
    const double top = std::max(0.0, -origin.y);
    const double right = std::min(state.page.width * scale, state.viewWidth - origin.x);
    const double bottom = std::min(state.page.height * scale, state.viewHeight - origin.y);
    return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

Rect united(const Rect& a, const Rect& b) {
    const double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
            std::max(a.y + a.height, b.y + b.height) - top};
}

// The page point, in points, at the view's top-left corner. It is 0 on an axis where the page is
// not scrolled past the edge.
Point viewCorner(const ViewState& state) {
    const Point origin = pageOrigin(state);
    const double scale = pixelsPerPoint(state);
    return {std::max(0.0, -origin.x / scale), std::max(0.0, -origin.y / scale)};
}

// Reverses viewCorner for a scrolled page: origin = pageMargin − scroll, so a corner at x points
// needs scroll = pageMargin + x·scale.
ViewState scrolledTo(ViewState state, Point corner) {
    const double scale = pixelsPerPoint(state);
    state.scrollX = pageMargin + corner.x * scale;
    state.scrollY = pageMargin + corner.y * scale;
    return clampScroll(state);
}

Point pagePointAt(const ViewState& state, Point viewPoint) {
    const Point origin = pageOrigin(state);
    const double scale = pixelsPerPoint(state);
    return {(viewPoint.x - origin.x) / scale, (viewPoint.y - origin.y) / scale};
}

// A zero side makes that ratio infinite, so std::min picks the other side. The box's centre then
// lands in the view's centre, subject to clampScroll.
ViewState zoomedToArea(ViewState state, Rect box) {
    if (box.empty() || !(state.viewWidth > 0) || !(state.viewHeight > 0))
        return state;
    const double room = state.screenDpi / 72; // pixels per point at 100 %
    const double zoom = std::min((state.viewWidth - 2 * pageMargin) / (box.width * room),
                                 (state.viewHeight - 2 * pageMargin) / (box.height * room));
    state.fit = FitMode::None;
    state.zoom = std::clamp(std::isfinite(zoom) ? zoom : 1.0, minZoom(state), maxZoom);
    const double scale = pixelsPerPoint(state);
    return scrolledTo(state, {box.x + box.width / 2 - state.viewWidth / 2 / scale,
                              box.y + box.height / 2 - state.viewHeight / 2 / scale});
}

// Sizes within half a point on both sides count as the same sheet, so turning to such a page keeps
// the scroll instead of resetting it.
bool sameSheetSize(pdf::PageSize a, pdf::PageSize b) {
    return std::abs(a.width - b.width) < 0.5 && std::abs(a.height - b.height) < 0.5;
}

ViewState turnedTo(ViewState state, pdf::PageSize next) {
    if (!sameSheetSize(state.page, next))
        return withPage(state, next);
    state.page = next;
    return clampScroll(state);
}

// max(0, …) makes the scroll 0 whenever the content is no larger than the view.
ViewState clampScroll(ViewState state) {
    state.scrollX =
        std::clamp(state.scrollX, 0.0, std::max(0.0, contentWidth(state) - state.viewWidth));
    state.scrollY =
        std::clamp(state.scrollY, 0.0, std::max(0.0, contentHeight(state) - state.viewHeight));
    return state;
}

// The page point under the anchor is found at the old scale. The scroll is then chosen so that
// pageMargin − scroll + under·after = anchor at the new scale. Clamping can shift it when the page
// no longer overflows.
ViewState zoomAbout(ViewState state, double zoom, Point anchor) {
    const Point origin = pageOrigin(state);
    const double before = pixelsPerPoint(state);
    // The page point (in points) under the anchor.
    const Point under{(anchor.x - origin.x) / before, (anchor.y - origin.y) / before};
    state.fit = FitMode::None;
    state.zoom = std::clamp(std::isfinite(zoom) ? zoom : 1.0, minZoom(state), maxZoom);
    const double after = pixelsPerPoint(state);
    // Where the page's corner must be for that point to stay under the anchor.
    state.scrollX = pageMargin - (anchor.x - under.x * after);
    state.scrollY = pageMargin - (anchor.y - under.y * after);
    return clampScroll(state);
}

// The 0.1% tolerance makes a zoom already on a step move to the next one. Example: at 1.0 with
// steps 1.0 and 1.25, zooming in picks 1.25. Past the last step the zoom goes to maxZoom or
// minZoom.
ViewState stepZoom(const ViewState& state, int direction, Point anchor) {
    const double current = effectiveZoom(state);
    double next = current;
    if (direction > 0) {
        next = maxZoom;
        for (double step : zoomSteps)
            if (step > current * 1.001) {
                next = step;
                break;
            }
    } else {
        next = minZoom(state);
        for (auto it = std::rbegin(zoomSteps); it != std::rend(zoomSteps); ++it)
            if (*it < current * 0.999) {
                next = std::max(*it, minZoom(state));
                break;
            }
    }
    return zoomAbout(state, next, anchor);
}

// The fitted zoom is stored so that a later switch to FitMode::None starts from the same size.
ViewState withFit(ViewState state, FitMode fit) {
    state.fit = fit;
    if (fit != FitMode::None) {
        state.zoom = effectiveZoom(state);
        state.scrollX = 0;
        state.scrollY = 0;
    }
    return clampScroll(state);
}

ViewState withViewSize(ViewState state, double width, double height) {
    state.viewWidth = std::max(width, 0.0);
    state.viewHeight = std::max(height, 0.0);
    return clampScroll(state);
}

ViewState withPage(ViewState state, pdf::PageSize page) {
    state.page = page;
    state.scrollX = 0;
    state.scrollY = 0;
    return clampScroll(state);
}

// Below 10% one decimal is kept: zoom 0.05 gives "5.0%", while 1.5 gives "150%".
std::string zoomText(const ViewState& state) {
    switch (state.fit) {
    case FitMode::Page:
        return fitPageText;
    case FitMode::Width:
        return fitWidthText;
    case FitMode::None:
        break;
    }
    const double percent = effectiveZoom(state) * 100;
    char text[32];
    if (percent < 10)
        std::snprintf(text, sizeof text, "%.1f%%", percent);
    else
        std::snprintf(text, sizeof text, "%.0f%%", percent);
    return text;
}

// Full-width characters are narrowed and blanks are removed. Only digits and dots are allowed, so
// signs and exponents fail. Example: "150 %" gives 1.5. "1.2.3" fails because strtod stops before
// the end, and "0" fails the > 0 test.
std::optional<ZoomChoice> parseZoomText(const std::string& text) {
    std::string narrow = util::narrowFullWidth(text);
    narrow.erase(
        std::remove_if(narrow.begin(), narrow.end(), [](char c) { return c == ' ' || c == '\t'; }),
        narrow.end());
    if (narrow == fitPageText)
        return ZoomChoice{FitMode::Page, 1};
    if (narrow == fitWidthText)
        return ZoomChoice{FitMode::Width, 1};
    if (!narrow.empty() && narrow.back() == '%')
        narrow.pop_back();
    if (narrow.empty() || narrow.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double percent = std::strtod(narrow.c_str(), &end);
    if (end != narrow.c_str() + narrow.size() || !(percent > 0) || !std::isfinite(percent))
        return std::nullopt;
    return ZoomChoice{FitMode::None, percent / 100};
}

ViewState revealing(ViewState state, Rect box, bool zoomIfSmall) {
    // Only text too small to read is zoomed into, and only to a reading size.
    constexpr double tooSmall = 7, readable = 12; // logical pixels of a box's height
    const double height = box.height * pixelsPerPoint(state);
    if (zoomIfSmall && height < tooSmall)
        state = zoomAbout(state, effectiveZoom(state) * readable / std::max(height, 0.01), {0, 0});
    const double scale = pixelsPerPoint(state);
    state.scrollX = pageMargin + (box.x + box.width / 2) * scale - state.viewWidth / 2;
    state.scrollY = pageMargin + (box.y + box.height / 2) * scale - state.viewHeight / 2;
    return state;
}

// A page count of 0 still allows page 1. A bad zoom becomes 1 and is capped only at maxZoom here.
// Fit values outside the three modes become Page.
Place placeWithin(Place place, int pageCount) {
    place.page = std::clamp(place.page, 1, std::max(pageCount, 1));
    place.zoom = std::isfinite(place.zoom) && place.zoom > 0 ? std::min(place.zoom, maxZoom) : 1.0;
    if (place.fit != FitMode::Page && place.fit != FitMode::Width && place.fit != FitMode::None)
        place.fit = FitMode::Page;
    for (double* along : {&place.corner.x, &place.corner.y})
        if (!std::isfinite(*along) || *along < 0)
            *along = 0; // past the page's end: scrolling stops at the end
    return place;
}

} // namespace viewer
