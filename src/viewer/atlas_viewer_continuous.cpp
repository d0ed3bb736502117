#include "viewer/atlas_viewer.h"

#include "ui/widgets.h"

// Continuous mode: the pages laid out one under another, each in view planned and painted
// through its own view placed where the stack puts it; the page at the view's middle is the
// current one.

namespace viewer {

bool AtlasViewer::sizeRead(int page) const {
    return page >= 1 && page <= pageCount_ && static_cast<size_t>(page) <= sizes_.size() &&
           sizes_[static_cast<size_t>(page - 1)].has_value();
}

void AtlasViewer::setContinuous(bool on) {
    if (on == continuous_)
        return;
    continuous_ = on;
    selector_->clear();
    viewPieces_.clear();
    lastSharpScaleKey_ = 0;
    lastSharpPieces_.clear();
    stack_ = {};
    shown_ = {};
    view_.fitPage = {};
    if (pageCount_ == 0)
        return;
    showPage(currentPage_);
}

std::vector<int> AtlasViewer::visibleStackedPages() const {
    if (stack_.empty())
        return {};
    const Point origin = pageOrigin(view_);
    const double scale = pixelsPerPoint(view_);
    return stack_.pagesBetween(-origin.y / scale, (view_.viewHeight - origin.y) / scale);
}

void AtlasViewer::forEachStackedPage(bool assumeSizes, const std::function<void()>& each) {
    const ViewState stackView = view_;
    const ShownPage current = shown_;
    for (int page : visibleStackedPages()) {
        view_ = viewOfStackedPage(stackView, stack_, page);
        // A page not read yet is laid out (and drawn blank) at the size the others have.
        shown_ = {current.generation, page, assumeSizes || sizeRead(page)};
        each();
    }
    view_ = stackView;
    shown_ = current;
}

bool AtlasViewer::layOutStack() {
    if (sizes_.size() != static_cast<size_t>(pageCount_))
        sizes_.assign(static_cast<size_t>(pageCount_), std::nullopt);
    if (pageCount_ == 0)
        return false;
    const std::uint64_t generation = pdf_.generation();
    // The sizes of the pages in view and around them, as they are read.
    std::vector<int> asked = visibleStackedPages();
    for (int page : {currentPage_ - 1, currentPage_, currentPage_ + 1})
        asked.push_back(page);
    for (int page : asked)
        if (page >= 1 && page <= pageCount_ && !sizes_[static_cast<size_t>(page - 1)])
            sizes_[static_cast<size_t>(page - 1)] = tiles_->recordedSize(generation, page);
    std::optional<pdf::PageSize> assumed;
    if (currentPage_ >= 1 && currentPage_ <= pageCount_)
        assumed = sizes_[static_cast<size_t>(currentPage_ - 1)];
    for (size_t i = 0; i < sizes_.size() && !assumed; ++i)
        assumed = sizes_[i];
    PageStack stack(sizes_, assumed.value_or(pdf::PageSize{595, 842}));
    if (stack == stack_)
        return false;
    // The page read keeps its place on the screen while the pages around it change size.
    const bool wasLaidOut = !stack_.empty();
    const double intoPage = wasLaidOut
                                ? (pageMargin - pageOrigin(view_).y) / pixelsPerPoint(view_) -
                                      stack_.pageCorner(currentPage_).y
                                : 0;
    stack_ = std::move(stack);
    ViewState view = view_;
    view.page = stack_.size();
    view.fitPage = stack_.pageSize(currentPage_);
    view.scrollY = (stack_.pageCorner(currentPage_).y + intoPage) * pixelsPerPoint(view);
    applyView(view);
    return true;
}

void AtlasViewer::scrollToStackedPage(int page) {
    shown_ = {pdf_.generation(), page, sizeRead(page)};
    if (stack_.pageCount() != pageCount_)
        layOutStack();
    ViewState view = view_;
    view.page = stack_.size();
    view.fitPage = stack_.pageSize(page);
    // The page's top at the view's top, as far as the stack goes.
    view.scrollY = stack_.pageCorner(page).y * pixelsPerPoint(view);
    applyView(view);
}

void AtlasViewer::followScroll() {
    if (!continuous_ || stack_.empty())
        return;
    const Point origin = pageOrigin(view_);
    const int page = stack_.pageAt((view_.viewHeight / 2 - origin.y) / pixelsPerPoint(view_));
    if (page == currentPage_ || page < 1)
        return;
    currentPage_ = page;
    shown_ = {pdf_.generation(), page, sizeRead(page)};
    ui::setEditText(pageBox_, std::to_string(page));
    outline_->showPage(page);
    thumbnails_->markShown(page);
    if (onPlaceChanged_ && !showingOpened_)
        onPlaceChanged_();
}

} // namespace viewer
