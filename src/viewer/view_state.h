#pragma once
// What part of a page is on screen, and at what size: pure arithmetic over the page's size in
// points, the view's size in logical pixels, the fit mode, the zoom and the scroll position.
#include "pdf/page_source.h"

#include <optional>
#include <string>

namespace viewer {

enum class FitMode { Page, Width, None };

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct ViewState {
    pdf::PageSize page;   // points, rotation applied
    double viewWidth = 0; // logical pixels
    double viewHeight = 0;
    double screenDpi = 96; // logical pixels per inch
    FitMode fit = FitMode::Page;
    double zoom = 1;    // 1 = actual size; used when fit is None
    double scrollX = 0; // content coordinates of the view's top-left corner
    double scrollY = 0;
    // Pages one under another: `page` is the whole stack, and the fit modes fit this page
    // (nothing: `page` itself).
    pdf::PageSize fitPage;
    // One page of the stack: where the stack puts its top-left corner in the view (nothing: from
    // the scroll position, centred while the page is smaller than the view).
    std::optional<Point> placed;
    bool operator==(const ViewState&) const = default;
};

// Where a reader is in an atlas: a page, at a fit mode or a fixed zoom.
struct Place {
    int page = 1;
    FitMode fit = FitMode::Page;
    double zoom = 1;
    Point corner; // the page point (in points) at the view's top-left
};
// A place from settings, the command line or another start, made one the document has: its page
// within 1..pageCount, a zoom or corner that is no number (NaN, infinite) or out of range
// replaced.
Place placeWithin(Place place, int pageCount);

inline constexpr double pageMargin = 8; // logical pixels around the page
inline constexpr double maxZoom = 64;   // 6400 %
inline constexpr double zoomSteps[] = {0.0833, 0.125, 0.25, 0.3333, 0.5, 0.6667, 0.75, 1,
                                       1.25,   1.5,   2,    3,      4,   6,      8,    10,
                                       12,     16,    20,   24,     32,  48,     64};

double fitPageZoom(const ViewState& state);
double fitWidthZoom(const ViewState& state);
// The zoom in effect: the fit mode's, or the fixed one within the allowed range.
double effectiveZoom(const ViewState& state);
double minZoom(const ViewState& state); // the fit-page zoom, at most maxZoom
// Logical pixels per point.
double pixelsPerPoint(const ViewState& state);

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return !(width > 0) || !(height > 0); }
};
// The smallest rectangle holding both.
Rect united(const Rect& a, const Rect& b);

// The scrollable content: the page at its zoom with the margin around it.
double contentWidth(const ViewState& state);
double contentHeight(const ViewState& state);
// The page's top-left corner in view coordinates: centred while the page is narrower (shorter)
// than the view, else following the scroll position.
Point pageOrigin(const ViewState& state);
// The part of the page (in logical pixels at the current zoom, from its top-left) that is seen.
Rect visiblePageArea(const ViewState& state);

// The page point (in points) at the view's top-left; the page's corner when the page lies
// within the view.
Point viewCorner(const ViewState& state);
// The view scrolled so that the page point `corner` is at its top-left, as far as it goes.
ViewState scrolledTo(ViewState state, Point corner);
// Scroll positions brought within the content.
ViewState clampScroll(ViewState state);
// A fixed zoom (kept within range) about a point of the view: the page point under `anchor`
// stays under it, where the content is larger than the view.
ViewState zoomAbout(ViewState state, double zoom, Point anchor);
// The next zoom step up (`direction` > 0) or down from the zoom in effect, about `anchor`.
ViewState stepZoom(const ViewState& state, int direction, Point anchor);
ViewState withFit(ViewState state, FitMode fit);
// The view resized: fit modes fit again; a fixed zoom keeps the scroll position where it can.
ViewState withViewSize(ViewState state, double width, double height);
// Another page: opened in the fit mode, or at the fixed zoom from its top-left.
ViewState withPage(ViewState state, pdf::PageSize page);

// The view scrolled so that `box` (points, from the page's top-left) is in its middle; zoomed in
// first to a reading size when `zoomIfSmall` and the box is too small to read.
ViewState revealing(ViewState state, Rect box, bool zoomIfSmall);

// The view zoomed so that `box` (points, from the page's top-left) fills it, and centred on it.
ViewState zoomedToArea(ViewState state, Rect box);
// The page point under a point of the view (either may lie off the page).
Point pagePointAt(const ViewState& state, Point viewPoint);
// Whether two pages are sheets of one size (to half a point).
bool sameSheetSize(pdf::PageSize a, pdf::PageSize b);
// The next page of the same document at `next` size: a page of the same size is seen at the
// same zoom and offset, so the same corner of the next sheet shows; another from its top-left.
ViewState turnedTo(ViewState state, pdf::PageSize next);

// The zoom box's text: 适合页面, 适合宽度 or the zoom in per cent.
std::string zoomText(const ViewState& state);
// A zoom box entry or typed text: a fit mode, or a zoom (from per cent); nothing when it is
// neither.
struct ZoomChoice {
    FitMode fit = FitMode::None;
    double zoom = 1;
};
std::optional<ZoomChoice> parseZoomText(const std::string& text);

} // namespace viewer
