#pragma once
// Pages one under another, as the continuous mode shows them: a gap between them, each centred
// across the widest. Pages whose size is not known yet take the size given for them all.
#include "pdf/page_source.h"
#include "viewer/view_state.h"

#include <optional>
#include <vector>

namespace viewer {

class PageStack {
public:
    PageStack() = default;
    // `sizes` by page (1 first); a page without one is `assumed`.
    PageStack(const std::vector<std::optional<pdf::PageSize>>& sizes, pdf::PageSize assumed);

    int pageCount() const { return static_cast<int>(sizes_.size()); }
    bool empty() const { return sizes_.empty(); }
    // The whole stack, in points.
    pdf::PageSize size() const { return {width_, height_}; }
    pdf::PageSize pageSize(int page) const;
    // The page's top-left corner, in points from the stack's.
    Point pageCorner(int page) const;
    // The page at height `y` (points from the stack's top): the one below a gap; the first or
    // last beyond the ends.
    int pageAt(double y) const;
    // The pages between two heights, in order.
    std::vector<int> pagesBetween(double top, double bottom) const;
    bool operator==(const PageStack&) const = default;

    static constexpr double gap = 8; // points between two pages

private:
    std::vector<pdf::PageSize> sizes_;
    std::vector<double> tops_;
    double width_ = 0, height_ = 0;
};

// The view of one page of the stack shown by `stackView` (whose page is the whole stack): the
// same zoom, the page placed where the stack puts it.
ViewState viewOfStackedPage(const ViewState& stackView, const PageStack& stack, int page);

} // namespace viewer
