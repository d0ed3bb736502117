#include "viewer/atlas_viewer.h"

#include <QTimer>

#include <chrono>

// The work the page shown asks of the renderer's workers, when it is asked for, and what of it
// has come: the pictures standing in, the sharp ones, whether the page is drawn or sharp.

namespace viewer {

void AtlasViewer::requestWorkAfterFrame() {
    if (std::exchange(workAfterFrame_, true))
        return;
    // Without a frame (a hidden window), after about a frame's time. Not at the next turn of
    // the event loop: that may come before the frame.
    constexpr std::chrono::milliseconds noFrameAfter{30};
    QTimer::singleShot(noFrameAfter, context_.get(), [this] { requestDeferredWork(); });
}

void AtlasViewer::requestWorkOnceDrawn() {
    if (workAfterFrame_)
        QMetaObject::invokeMethod(
            context_.get(), [this] { requestDeferredWork(); }, Qt::QueuedConnection);
}

void AtlasViewer::requestDeferredWork() {
    if (std::exchange(workAfterFrame_, false))
        requestWork();
}

void AtlasViewer::workFinished() {
    updatePending_ = false;
    const auto size = shown_.page != 0 && !shown_.sizeKnown && !continuous_
                          ? tiles_->recordedSize(shown_.generation, shown_.page)
                          : std::nullopt;
    if (continuous_) {
        if (!layOutStack())
            requestWork();
        shown_.sizeKnown = sizeRead(currentPage_);
        scrollToPendingCorner();
        revealHit();
    } else if (size) {
        shown_.sizeKnown = true;
        applyView(withPage(view_, *size)); // asks for the work of the view, now known
        if (sameSizeCorner_ && !cornerPending_ && sameSheetSize(sameSizeCorner_->first, *size))
            cornerPending_ = sameSizeCorner_->second;
        sameSizeCorner_.reset();
        scrollToPendingCorner();
        revealHit();
    } else {
        requestWork();
    }
    thumbnails_->update([this](int page) {
        return cached({shown_.generation, page, JobKind::Preview});
    });
    if (currentPage_ >= 1 && currentPage_ <= pageCount_ &&
        !links_->lookedAt(shown_.generation, currentPage_) &&
        tiles_->pageRead(shown_.generation, currentPage_))
        links_->pageRecorded(shown_.generation, currentPage_, pageCount_);
    if (zoomedAt_ && pageSharp())
        zoomSharp();
    repaintNewPictures();
}

void AtlasViewer::zoomSharp() {
    if (zoomedAt_)
        zoomsSharpWithinHold_[zoomedToWholeSheet_] =
            std::chrono::steady_clock::now() - *zoomedAt_ < zoomFrameHold_;
    zoomedAt_.reset();
    if (canvas_)
        canvas_->releaseFrame();
}

void AtlasViewer::requestWork() {
    if (continuous_) {
        // Every page in view is waited for, the current one first; then what lies around.
        std::vector<WorkKey> waited, around;
        const int current = shown_.page;
        forEachStackedPage(false, [&] {
            PlanInput input = planInput();
            if (shown_.page != current)
                input.thumbnailPages.clear(); // asked for once
            WorkPlan plan = planWork(input);
            const auto split = plan.jobs.begin() + static_cast<long>(plan.foreground);
            waited.insert(shown_.page == current ? waited.begin() : waited.end(), plan.jobs.begin(),
                          split);
            around.insert(shown_.page == current ? around.begin() : around.end(), split,
                          plan.jobs.end());
        });
        const size_t foreground = waited.size();
        waited.insert(waited.end(), around.begin(), around.end());
        tiles_->request(std::move(waited), foreground);
        return;
    }
    PlanInput input = planInput();
    if (shown_.sizeKnown)
        input.viewPieces = viewPieces();
    WorkPlan plan = planWork(input);
    tiles_->request(std::move(plan.jobs), plan.foreground);
}

PlanInput AtlasViewer::planInput() {
    PlanInput input;
    input.shown = shown_;
    input.pageCount = pageCount_;
    input.view = view_;
    input.deviceRatio = deviceRatio();
    input.thumbnailPages = thumbnails_->visiblePages();
    const std::uint64_t generation = shown_.generation;
    input.recordedSize = [this, generation](int page) {
        return tiles_->recordedSize(generation, page);
    };
    return input;
}

PageImage AtlasViewer::standIn() {
    if (auto preview = cached({shown_.generation, shown_.page, JobKind::Preview}))
        return preview;
    return cached({shown_.generation, shown_.page, JobKind::Glimpse});
}

std::vector<std::pair<WorkKey, PageImage>> AtlasViewer::sharpPieces() {
    return viewer::sharpPieces(shown_, view_, deviceRatio(), viewPieces_,
                               [this](const WorkKey& key) { return cached(key); });
}

bool AtlasViewer::pageDrawn() {
    if (shown_.page == 0 || !shown_.sizeKnown) // nothing is painted before the page's size is known
        return false;
    if (continuous_) {
        bool drawn = false;
        forEachStackedPage(false, [&] {
            if (shown_.page == currentPage_)
                drawn = standIn() || !sharpPieces().empty();
        });
        return drawn;
    }
    return standIn() || !sharpPieces().empty();
}

bool AtlasViewer::pageSharp() {
    if (shown_.page == 0 || !shown_.sizeKnown)
        return false;
    if (continuous_) { // every page in view
        bool sharp = true;
        forEachStackedPage(false, [&] {
            sharp = sharp && shown_.sizeKnown &&
                    unsharpParts(view_, deviceRatio(), sharpPieces()).empty();
        });
        return sharp;
    }
    return unsharpParts(view_, deviceRatio(), sharpPieces()).empty();
}

std::vector<WorkKey> AtlasViewer::viewPieces() {
    // Those of other scales are kept: zoomed back, the view drawn there before is shown again.
    if (!viewPieces_.empty() && (viewPieces_.front().generation != shown_.generation ||
                                 viewPieces_.front().page != shown_.page))
        viewPieces_.clear();
    // A page's first view is cut where the page drawn before suggests its drawing weighs (asked
    // for once the page's size, and so its view, is known).
    const bool firstView = viewPieces_.empty() && shown_.sizeKnown;
    // Every piece walks the page's whole record, where it is not sorted by place: a piece a
    // worker. Zoomed into a record too large to sort, walking it is most of the work, and two
    // walks side by side share the memory's bandwidth: each took as long as one alone, twice
    // the plain viewer's time on a sheet of three million strokes. One piece there.
    const int perView = showsPartOfPage(view_, deviceRatio()) &&
                                tiles_->walksWholeRecord(shown_.generation, shown_.page)
                            ? 1
                            : piecesPerView;
    const auto more = newViewPieces(
        shown_, view_, deviceRatio(), [this](const WorkKey& tile) { return cached(tile); },
        viewPieces_,
        firstView ? tiles_->firstViewCosts(shown_.generation, shown_.page)
                  : std::vector<BandCost>{},
        perView);
    viewPieces_.insert(viewPieces_.end(), more.begin(), more.end());
    constexpr size_t kept = 64; // the oldest, scrolled or zoomed away long ago, go to the tiles
    if (viewPieces_.size() > kept)
        viewPieces_.erase(viewPieces_.begin(),
                          viewPieces_.begin() + static_cast<long>(viewPieces_.size() - kept));
    return viewPieces_;
}

} // namespace viewer
