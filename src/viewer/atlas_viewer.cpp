#include "viewer/atlas_viewer.h"

#include "ui/element_ids.h"
#include "ui/key_hook.h"
#include "ui/resources.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "viewer/navigation.h"
#include "viewer/tile_geometry.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <filesystem>

namespace viewer {

AtlasViewer::AtlasViewer(QWidget* mainWindow, ui::TreeAdapter* outlineAdapter, std::string atlasDir,
                         size_t cacheBytes)
    : atlasDir_(std::move(atlasDir)),
      canvas_(ui::elementAs<ui::PageCanvas>(mainWindow, ids::pagePicture)),
      pageBox_(ui::elementAs<QLineEdit>(mainWindow, ids::pageBox)),
      pageCountBox_(ui::elementAs<QLineEdit>(mainWindow, ids::pageCountBox)),
      zoomBox_(ui::elementAs<QComboBox>(mainWindow, ids::zoomBox)),
      tiles_(std::make_unique<TileRenderer>(pdf_, cacheBytes, 2)),
      opener_(std::make_unique<util::SerialWorker>()) {
    auto recorded = [this](std::uint64_t generation, int page) {
        return tiles_->recordedPage(generation, page);
    };
    selector_ = std::make_unique<TextSelector>(pdf_, recorded, [this] { repaint(); });
    links_ = std::make_unique<PageLinks>(pdf_, recorded, [this] { repaint(); });
    outline_ =
        std::make_unique<OutlinePanel>(ui::elementAs<ui::TreeView>(mainWindow, ids::outlineTree),
                                       outlineAdapter, [this](int page) { turnTo(page); });
    findBar_ = std::make_unique<FindBar>(
        mainWindow, pdf_,
        FindBar::Hooks{
            [this] { return currentPage_ >= 1 && currentPage_ <= pageCount_ ? currentPage_ : 1; },
            [this](const TextFinder::Hit& hit) { showHit(hit); }, [this] { repaint(); },
            [this] {
                if (canvas_)
                    canvas_->setFocus();
                repaint();
            }});
    thumbnails_ = std::make_unique<ThumbnailStrip>(
        mainWindow, [this](int page) { turnTo(page); },
        [this] {
            requestWork();
            thumbnails_->update([this](int page) {
                return cached({shown_.generation, page, JobKind::Preview});
            });
        });
    setThinLineEnhancement(true);
    // Finished work is taken up on the window's thread; a burst of tiles asks for one update.
    tiles_->setOnReady([this] {
        if (!updatePending_.exchange(true))
            QMetaObject::invokeMethod(
                context_.get(), [this] { workFinished(); }, Qt::QueuedConnection);
    });
    if (canvas_) {
        zoomSettling_ = new QTimer(context_.get());
        zoomSettling_->setSingleShot(true);
        QObject::connect(zoomSettling_, &QTimer::timeout, context_.get(), [this] {
            if (!pageSharp())
                canvas_->viewport()->update(); // stood in smoothly now
        });
        view_.screenDpi = canvas_->logicalDpiX() > 0 ? canvas_->logicalDpiX() : 96;
        view_ = withViewSize(view_, canvas_->viewSize().width(), canvas_->viewSize().height());
        canvas_->setHandlers(
            {[this](QPainter& painter) { paint(painter); },
             [this](int steps, QPointF at) {
                 zoomAt(steps, {at.x(), at.y()});
             },
             [this] { viewChanged(); }, [this](int direction) { turnByWheel(direction); },
             [this](QPointF from, QPointF to) { selectTextBetween(from, to); },
             [this](QPoint global) {
                 if (contextMenu_)
                     contextMenu_(global);
             },
             [this](QRectF rect) {
                 if (rectangleDragged_)
                     rectangleDragged_(rect);
             },
             [this](QPointF at) {
                 if (toolClicked_)
                     toolClicked_(at);
             },
             [this] {
                 if (toolDoubleClicked_)
                     toolDoubleClicked_();
             },
             [this](QPointF at, bool held) {
                 if (pointer_)
                     pointer_(at, held);
             },
             [this](QPointF at) {
                 const auto* link = linkUnderPointer(at);
                 links_->hover(link);
                 return link != nullptr;
             },
             [this](QPointF at) {
                 const auto* link = linkUnderPointer(at);
                 if (!link || !followLink_)
                     return false;
                 const references::PageReference followed = *link;
                 followLink_(followed); // may turn the page: the link goes
                 return true;
             },
             [this](QPointF at) {
                 const auto* link = linkUnderPointer(at);
                 return link && describeLink_ ? ui::toUiText(describeLink_(*link)) : QString();
             },
             [this] { return sheetsOnCanvas(); }});
    }
    if (zoomBox_) {
        if (canvas_)
            canvas_->setViewReadouts({zoomBox_});
        auto apply = [this](const QString& text) {
            const auto choice = parseZoomText(ui::fromUiText(text));
            if (!choice)
                return showZoomText(); // not a zoom: the box shows the zoom in effect again
            if (choice->fit != FitMode::None)
                setFit(choice->fit);
            else
                setZoom(choice->zoom);
        };
        QObject::connect(zoomBox_, &QComboBox::textActivated, context_.get(), apply);
        if (QLineEdit* edit = zoomBox_->lineEdit()) {
            edit->setAccessibleName(zoomBox_->accessibleName()); // typed into, read as the box
            edit->setProperty(ui::keepsItsKeysProperty, true);   // Enter there is no page key
            QObject::connect(edit, &QLineEdit::returnPressed, context_.get(),
                             [this, apply] { apply(zoomBox_->currentText()); });
        }
        showZoomText();
    }
}

AtlasViewer::~AtlasViewer() {
    opener_.reset(); // a file being read is let finish; opens not begun are dropped
    findBar_.reset();
    selector_.reset(); // their reads ask the renderer for records
    links_.reset();
    tiles_.reset(); // the workers stop before anything they report to goes
    context_.reset();
    if (canvas_)
        canvas_->setHandlers({});
}

std::string AtlasViewer::defaultAtlasPath() const {
    return (std::filesystem::path(atlasDir_) / defaultAtlasFile).string();
}

void AtlasViewer::open(const std::string& path, std::optional<Place> place, OpenDone done) {
    ++openingCount_;
    tiles_->stopReading(); // a page being read holds the document the new one replaces
    opener_->post([this, path, place, done = std::move(done)] {
        const bool loaded = pdf_.loadFromFile(path, {});
        QMetaObject::invokeMethod(
            context_.get(), [this, loaded, place, done] { opened(loaded, place, done); },
            Qt::QueuedConnection);
    });
}

void AtlasViewer::opened(bool loaded, std::optional<Place> place, const OpenDone& done) {
    --openingCount_;
    if (!loaded) {
        requestWork(); // the pages of the document shown are read again as needed
        if (done)
            done(OpenResult::Unreadable);
        return;
    }
    showingOpened_ = true;
    tiles_->clear(); // the old document's pages are not shown again
    pageCount_ = pdf_.pageCount();
    shown_ = {};
    sizes_.assign(static_cast<size_t>(pageCount_), std::nullopt);
    stack_ = {};
    thumbnails_->fill(pageCount_);
    findBar_->documentChanged();
    outline_->fill(pdf_.outline());
    ui::setEditText(pageCountBox_, std::to_string(pageCount_));
    if (place) {
        place = placeWithin(*place, pageCount_);
        // Kept so: the page's size, against which a zoom is bounded, is not known yet.
        view_.fit = place->fit;
        view_.zoom = place->zoom;
    }
    turnTo(place ? place->page : 1);
    if (place)
        cornerPending_ = place->corner;
    scrollToPendingCorner();
    showingOpened_ = false;
    if (done)
        done(OpenResult::Opened);
}

void AtlasViewer::goToPlace(const Place& asked) {
    const Place place = placeWithin(asked, pageCount_);
    // Kept so: the page's size, against which a zoom is bounded, may not be known yet.
    view_.fit = place.fit;
    view_.zoom = place.zoom;
    turnTo(place.page);
    cornerPending_ = place.corner;
    scrollToPendingCorner();
}

Place AtlasViewer::place() const {
    const ViewState seen = continuous_ ? viewOfStackedPage(view_, stack_, currentPage_) : view_;
    const Point corner = cornerPending_     ? *cornerPending_
                         : shown_.sizeKnown ? viewCorner(seen)
                                            : Point{};
    return {currentPage_, view_.fit, view_.zoom, corner};
}

void AtlasViewer::scrollToPendingCorner() {
    if (!cornerPending_ || !shown_.sizeKnown)
        return;
    Point corner = *cornerPending_;
    cornerPending_.reset();
    if (continuous_) { // on the stack, from the page's corner
        const Point at = stack_.pageCorner(currentPage_);
        corner = {corner.x + at.x, corner.y + at.y};
    }
    showAtCorner(view_, corner);
}

void AtlasViewer::showAtCorner(const ViewState& view, Point corner) {
    applyView(scrolledTo(view, corner));
    cornerShown_ = corner; // applying the view let go of the one before
}

void AtlasViewer::setUpPageBoxes() {
    for (QLineEdit* box : {pageBox_, pageCountBox_})
        if (box)
            box->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ui::setEditText(pageBox_, std::to_string(currentPage_));
    ui::setEditText(pageCountBox_, std::to_string(pageCount_));
}

void AtlasViewer::selectTextBetween(QPointF from, QPointF to) {
    if (shown_.page == 0 || !shown_.sizeKnown)
        return;
    // A click, not a drag: what was selected is let go.
    if (std::hypot(to.x() - from.x(), to.y() - from.y()) < 3)
        return selector_->clear();
    // The page the drag began on: in continuous mode, the one under it.
    ViewState seen = view_;
    int page = shown_.page;
    if (continuous_)
        for (int shown : visibleStackedPages()) {
            const ViewState view = viewOfStackedPage(view_, stack_, shown);
            const double top = pageOrigin(view).y;
            if (from.y() >= top && from.y() <= top + view.page.height * pixelsPerPoint(view)) {
                seen = view;
                page = shown;
            }
        }
    const Point origin = pageOrigin(seen);
    const double scale = pixelsPerPoint(seen);
    auto onPage = [&](QPointF at) {
        return Point{(at.x() - origin.x) / scale, (at.y() - origin.y) / scale};
    };
    selector_->drag(page, onPage(from), onPage(to));
}

void AtlasViewer::selectAllText() {
    if (shown_.page != 0)
        selector_->selectPage(shown_.page);
}

bool AtlasViewer::copySelection() {
    return selector_->copy();
}

void AtlasViewer::showPage(int page) {
    cornerPending_.reset(); // a page turned to starts at its top
    selector_->clear();
    thumbnails_->markShown(page);
    outline_->showPage(page);
    const std::uint64_t generation = pdf_.generation();
    const int shown = page >= 1 && page <= pageCount_ ? page : 0;
    if (shown != 0 && shown == shown_.page && generation == shown_.generation && shown_.sizeKnown) {
        requestWork(); // the same page stays as it is seen
        return;
    }
    if (continuous_)
        return scrollToStackedPage(shown);
    // A sheet of the same size as the one left is seen at the same offset, once its size is
    // known; another from its top-left.
    sameSizeCorner_.reset();
    if (shown_.sizeKnown && shown_.generation == generation && view_.fit == FitMode::None)
        sameSizeCorner_ = {view_.page, viewCorner(view_)};
    const ViewState left = view_;
    shown_ = {generation, shown, false};
    lastSharpScaleKey_ = 0;
    lastSharpPieces_.clear();
    view_.scrollX = view_.scrollY = 0;
    if (shown != 0)
        if (const auto size = tiles_->recordedSize(generation, shown)) {
            shown_.sizeKnown = true;
            view_ = sameSizeCorner_ ? turnedTo(left, *size) : withPage(view_, *size);
            sameSizeCorner_.reset();
        }
    applyView(view_);
}

int AtlasViewer::readPageBox() const {
    return pageNumberFromText(ui::editText(pageBox_));
}

void AtlasViewer::turnTo(int page) {
    currentPage_ = page;
    showPage(currentPage_);
    ui::setEditText(pageBox_, std::to_string(currentPage_));
    if (pageBox_)
        pageBox_->repaint();
}

void AtlasViewer::goToPage(int page) {
    if (pageCount_ > 0)
        turnTo(std::clamp(page, 1, pageCount_));
}

void AtlasViewer::previousPage() {
    turnTo(previousPageOf(currentPage_));
}

void AtlasViewer::nextPage() {
    turnTo(nextPageOf(currentPage_, pdf_.pageCount()));
}

void AtlasViewer::turnByWheel(int direction) {
    if (continuous_)
        return; // the pages scroll on by themselves
    const int from = currentPage_;
    direction > 0 ? nextPage() : previousPage();
    if (currentPage_ == from)
        return;
    // Scrolling down goes on from the next page's top, up from the previous page's bottom (the
    // margin above or below the sheet with it); a sheet of the same size keeps only the sideways
    // offset.
    const double edge = direction > 0 ? -1e12 : 1e12;
    if (sameSizeCorner_)
        sameSizeCorner_->second.y = edge;
    if (shown_.sizeKnown)
        showAtCorner(view_, {viewCorner(view_).x, edge});
}

void AtlasViewer::onPageKey(int qtKey) {
    const auto action = pageActionForKey(qtKey);
    if (!action)
        return; // not a page key: the page box keeps what is being typed
    turnTo(pageForAction(*action, readPageBox(), pageCount_));
}

void AtlasViewer::goToOutlineEntry(int item) {
    outline_->goToEntry(item);
}

void AtlasViewer::setFit(FitMode fit) {
    applyView(withFit(view_, fit));
    if (continuous_)
        scrollToStackedPage(currentPage_); // not back to the first page
}

void AtlasViewer::setZoom(double zoom) {
    applyView(zoomAbout(view_, zoom, {view_.viewWidth / 2, view_.viewHeight / 2}));
}

void AtlasViewer::stepZoom(int direction) {
    applyView(viewer::stepZoom(view_, direction, {view_.viewWidth / 2, view_.viewHeight / 2}));
}

void AtlasViewer::zoomAt(int steps, Point anchor) {
    ViewState view = view_;
    for (int i = 0; i < std::abs(steps); ++i)
        view = viewer::stepZoom(view, steps > 0 ? 1 : -1, anchor);
    applyView(view);
}

void AtlasViewer::setThinLineEnhancement(bool on) {
    thinLines_ = on;
    tiles_->setMinLineWidth(on ? 1.0f : 0.0f);
    tiles_->dropPictures(); // drawn again from the pages read: line width matters only there
    lastSharpScaleKey_ = 0;
    requestWork();
    repaint();
}

double AtlasViewer::deviceRatio() const {
    return canvas_ ? canvas_->devicePixelRatioF() : 1.0;
}

void AtlasViewer::applyView(const ViewState& view) {
    cornerShown_.reset(); // the view moved on from it
    const bool zoomed = shown_.sizeKnown && pixelsPerPoint(view) != pixelsPerPoint(view_);
    if (zoomed && zoomSettling_)
        zoomSettling_->start(zoomSettling);
    view_ = clampScroll(view);
    // The page on the screen zoomed: not the first view of a page, whose glimpse shows early.
    const bool zoomedOnScreen = zoomed && painted_.shown == shown_;
    if (canvas_ && !continuous_ && (zoomedOnScreen || canvas_->frameHeld())) {
        viewPieces(); // those drawn before at this scale
        if (pageSharp()) {
            if (zoomedOnScreen)
                zoomedAt_.reset(); // at once: nothing to learn from it
            zoomSharp();
        } else if (zoomedOnScreen) {
            zoomedAt_ = std::chrono::steady_clock::now();
            zoomedToWholeSheet_ = effectiveZoom(view_) <= fitPageZoom(view_);
            // Before the canvas is told to paint.
            if (zoomsSharpWithinHold_[zoomedToWholeSheet_])
                canvas_->holdFrame(zoomFrameHold_);
            else
                canvas_->holdScrollBars();
        }
    }
    if (canvas_) {
        if (continuous_ ? !stack_.empty() : shown_.sizeKnown)
            // Rounded, not rounded up: a page that fits the view within a pixel's fraction
            // brings up no scroll bar.
            canvas_->setContent(QSize(static_cast<int>(std::lround(contentWidth(view_))),
                                      static_cast<int>(std::lround(contentHeight(view_)))),
                                QPoint(static_cast<int>(std::lround(view_.scrollX)),
                                       static_cast<int>(std::lround(view_.scrollY))));
        else
            canvas_->setContent(QSize(), QPoint());
    }
    showZoomText();
    requestWork();
    if (onPlaceChanged_ && !showingOpened_)
        onPlaceChanged_();
}

void AtlasViewer::viewChanged() {
    if (!canvas_)
        return;
    ViewState view = view_;
    view.scrollX = canvas_->position().x();
    view.scrollY = canvas_->position().y();
    const QSize size = canvas_->viewSize();
    if (size.width() != view.viewWidth || size.height() != view.viewHeight) {
        // The scroll bars came or went after the page was put at a corner: its bottom stays its
        // bottom. A move further than the view's new size explains is the reader's scroll.
        const bool readerScrolled =
            std::abs(view.scrollX - view_.scrollX) > std::abs(size.width() - view_.viewWidth) + 1 ||
            std::abs(view.scrollY - view_.scrollY) > std::abs(size.height() - view_.viewHeight) + 1;
        view = withViewSize(view, size.width(), size.height()); // fit modes refit
        if (const auto corner = cornerShown_; corner && !readerScrolled)
            return showAtCorner(view, *corner);
        return applyView(view);
    }
    cornerShown_.reset(); // scrolled on by the reader
    view_ = view;
    followScroll();
    requestWorkAfterFrame();
}

const references::PageReference* AtlasViewer::linkAtView(QPointF at) const {
    const auto point = pagePointOfView(at);
    return point ? links_->linkAt(shown_.generation, currentPage_, *point) : nullptr;
}

const references::PageReference* AtlasViewer::linkUnderPointer(QPointF at) const {
    return toolOn() ? nullptr : linkAtView(at); // a tool takes the pointer over links
}

void AtlasViewer::showZoomText() {
    if (zoomBox_ && !zoomBox_->view()->isVisible())
        zoomBox_->setEditText(ui::toUiText(zoomText(view_)));
}

void AtlasViewer::repaint() {
    if (canvas_)
        canvas_->viewport()->update();
}

void AtlasViewer::showHit(const TextFinder::Hit& hit) {
    if (hit.page != currentPage_ || hit.page != shown_.page)
        turnTo(hit.page);
    revealPending_ = true;
    revealHit();
}

// Scrolls (and zooms in, where the text would be too small to read) so the current hit is seen;
// a single letter typed so far (the search is still being written) never zooms.
void AtlasViewer::revealHit() {
    if (!revealPending_ || !shown_.sizeKnown)
        return;
    auto box = findBar_->currentHitBox(shown_.page);
    if (!box)
        return;
    revealPending_ = false;
    if (continuous_) { // on the stack, from the page's corner
        const Point at = stack_.pageCorner(shown_.page);
        box->x += at.x;
        box->y += at.y;
    }
    applyView(revealing(view_, *box, findBar_->queryIsWords()));
}

} // namespace viewer
