#include "viewer/atlas_viewer.h"

#include "ui/element_ids.h"
#include "ui/key_hook.h"
#include "ui/resources.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "viewer/navigation.h"
#include "viewer/qimage_view.h"
#include "viewer/tile_geometry.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <filesystem>
#include <limits>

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
    selector_ = std::make_unique<TextSelector>(pdf_, [this] { repaint(); });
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
        view_.screenDpi = canvas_->logicalDpiX() > 0 ? canvas_->logicalDpiX() : 96;
        view_ = withViewSize(view_, canvas_->viewSize().width(), canvas_->viewSize().height());
        canvas_->setHandlers({[this](QPainter& painter) { paint(painter); },
                              [this](int steps, QPointF at) {
                                  zoomAt(steps, {at.x(), at.y()});
                              },
                              [this] { viewChanged(); },
                              [this](int direction) { turnByWheel(direction); },
                              [this](QPointF from, QPointF to) { selectTextBetween(from, to); },
                              [this](QPoint global) {
                                  if (contextMenu_)
                                      contextMenu_(global);
                              }});
    }
    if (zoomBox_) {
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
    applyView(scrolledTo(view_, corner));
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
        shown_ = {current.generation, page,
                  assumeSizes || sizes_[static_cast<size_t>(page - 1)].has_value()};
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
    shown_ = {pdf_.generation(), page,
              page >= 1 && page <= pageCount_ && sizes_.size() == static_cast<size_t>(pageCount_) &&
                  sizes_[static_cast<size_t>(page - 1)].has_value()};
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
    shown_ = {pdf_.generation(), page, sizes_[static_cast<size_t>(page - 1)].has_value()};
    ui::setEditText(pageBox_, std::to_string(page));
    outline_->showPage(page);
    thumbnails_->markShown(page);
    if (onPlaceChanged_ && !showingOpened_)
        onPlaceChanged_();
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
    shown_ = {generation, shown, false};
    lastSharpScaleKey_ = 0;
    lastSharpPieces_.clear();
    // Another page is seen from its top-left, whether its size is known yet or not.
    view_.scrollX = view_.scrollY = 0;
    if (shown != 0)
        if (const auto size = tiles_->recordedSize(generation, shown)) {
            shown_.sizeKnown = true;
            view_ = withPage(view_, *size);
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
    if (direction > 0)
        return nextPage();
    previousPage();
    // Scrolling up goes on from the previous page's bottom.
    if (currentPage_ != from && shown_.sizeKnown) {
        ViewState bottom = view_;
        bottom.scrollY = std::numeric_limits<double>::max();
        applyView(clampScroll(bottom));
    }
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
    view_ = clampScroll(view);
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
    if (size.width() != view.viewWidth || size.height() != view.viewHeight)
        return applyView(withViewSize(view, size.width(), size.height())); // fit modes refit
    view_ = view;
    followScroll();
    requestWork();
}

void AtlasViewer::workFinished() {
    updatePending_ = false;
    if (continuous_) {
        if (!layOutStack())
            requestWork();
        if (currentPage_ >= 1 && currentPage_ <= pageCount_ &&
            sizes_[static_cast<size_t>(currentPage_ - 1)])
            shown_.sizeKnown = true;
        scrollToPendingCorner();
        revealHit();
        thumbnails_->update([this](int page) {
            return cached({shown_.generation, page, JobKind::Preview});
        });
        return repaint();
    }
    const auto size = shown_.page != 0 && !shown_.sizeKnown
                          ? tiles_->recordedSize(shown_.generation, shown_.page)
                          : std::nullopt;
    if (size) {
        shown_.sizeKnown = true;
        applyView(withPage(view_, *size)); // asks for the work of the view, now known
        scrollToPendingCorner();
        revealHit();
    } else {
        requestWork();
    }
    thumbnails_->update([this](int page) {
        return cached({shown_.generation, page, JobKind::Preview});
    });
    repaintNewPictures();
}

void AtlasViewer::repaintNewPictures() {
    if (!canvas_)
        return;
    if (continuous_)
        return repaint();
    if (!(painted_.view == view_ && painted_.shown == shown_ && painted_.standIn == standIn()))
        return repaint();
    // The window's thread paints only the new pictures: while the workers draw, it does not
    // take their processor to paint again what is there.
    QRegion fresh;
    const double scale = deviceScaleOf(view_, deviceRatio());
    for (const auto& [key, image] : sharpPieces())
        if (!painted_.sharp.count(key))
            fresh += placeOnCanvas(key, scale).toAlignedRect();
    if (!fresh.isEmpty())
        canvas_->viewport()->update(fresh);
}

QPointF AtlasViewer::pageCorner() const {
    const double ratio = deviceRatio();
    const Point origin = pageOrigin(view_);
    // On a device pixel, so tiles meet without seams.
    return {std::round(origin.x * ratio) / ratio, std::round(origin.y * ratio) / ratio};
}

QRectF AtlasViewer::placeOnCanvas(const WorkKey& picture, double pictureScale) const {
    const double ratio = deviceRatio();
    const QPointF corner = pageCorner();
    const double toLogical = deviceScaleOf(view_, ratio) / ratio / pictureScale;
    const pdf::PixelArea at = tileArea(picture, view_.page);
    return QRectF(corner.x() + at.x * toLogical, corner.y() + at.y * toLogical,
                  at.width * toLogical, at.height * toLogical);
}

void AtlasViewer::requestWork() {
    if (continuous_) {
        // Every page in view is waited for, the current one first; then what lies around.
        std::vector<WorkKey> waited, around;
        const int current = shown_.page;
        forEachStackedPage(false, [&] {
            PlanInput input;
            input.shown = shown_;
            input.pageCount = pageCount_;
            input.view = view_;
            input.deviceRatio = deviceRatio();
            if (shown_.page == current)
                input.thumbnailPages = thumbnails_->visiblePages();
            input.recordedSize = [this](int page) {
                return tiles_->recordedSize(shown_.generation, page);
            };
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
    PlanInput input;
    input.shown = shown_;
    input.pageCount = pageCount_;
    input.view = view_;
    input.deviceRatio = deviceRatio();
    if (shown_.sizeKnown)
        input.viewPieces = viewPieces();
    input.thumbnailPages = thumbnails_->visiblePages();
    input.recordedSize = [this](int page) { return tiles_->recordedSize(shown_.generation, page); };
    WorkPlan plan = planWork(input);
    tiles_->request(std::move(plan.jobs), plan.foreground);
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
    const int key = scaleKeyOf(deviceScaleOf(view_, deviceRatio()));
    if (!viewPieces_.empty() &&
        (viewPieces_.front().generation != shown_.generation ||
         viewPieces_.front().page != shown_.page || viewPieces_.front().scaleKey != key))
        viewPieces_.clear();
    const auto more = newViewPieces(
        shown_, view_, deviceRatio(), [this](const WorkKey& tile) { return cached(tile); },
        viewPieces_);
    viewPieces_.insert(viewPieces_.end(), more.begin(), more.end());
    constexpr size_t kept = 64; // the oldest, scrolled away long ago, go to the tiles
    if (viewPieces_.size() > kept)
        viewPieces_.erase(viewPieces_.begin(),
                          viewPieces_.begin() + static_cast<long>(viewPieces_.size() - kept));
    return viewPieces_;
}

void AtlasViewer::paint(QPainter& painter) {
    if (!continuous_)
        return paintPage(painter);
    forEachStackedPage(true, [&] { paintPage(painter); });
}

void AtlasViewer::paintPage(QPainter& painter) {
    if (shown_.page == 0 || !shown_.sizeKnown)
        return;
    const double ratio = deviceRatio();
    const double scale = deviceScaleOf(view_, ratio); // device pixels per point
    const QPointF corner = pageCorner();
    const QRectF page(corner,
                      QSizeF(view_.page.width * scale / ratio, view_.page.height * scale / ratio));
    // A sheet lying on the desk: its shadow only where it shows, beside and below the sheet
    // (blending the whole sheet's size would cost the window's thread a millisecond a frame).
    const QColor shadow(0, 0, 0, 40);
    painter.fillRect(QRectF(page.right(), page.top() + 3, 3, page.height()), shadow);
    painter.fillRect(QRectF(page.left() + 3, page.bottom(), page.width() - 3, 3), shadow);
    painter.fillRect(page, Qt::white);

    // The sharp tiles there are; where one is missing, something at once: the tiles of the last
    // sharp zoom scaled, over the preview scaled. Scaling costs the window's thread, so only the
    // missing places are filled that way.
    const int currentKey = scaleKeyOf(scale);
    const auto sharp = sharpPieces();
    painted_ = {view_, shown_, standIn(), {}};
    for (const auto& [key, image] : sharp)
        painted_.sharp.insert(key);
    const auto unsharp = unsharpParts(view_, ratio, sharp);
    QRegion missing; // where no sharp picture is, in the painter's pixels
    for (const pdf::PixelArea& area : unsharp)
        missing += QRectF(corner.x() + area.x / ratio, corner.y() + area.y / ratio,
                          area.width / ratio, area.height / ratio)
                       .toAlignedRect();
    if (!missing.isEmpty()) {
        // The last sharp scale's pictures where they are; the preview only where they are not,
        // so no pixel is scaled twice.
        std::vector<std::pair<QRectF, PageImage>> standIns;
        QRegion standInsCover;
        if (lastSharpScaleKey_ != 0 && lastSharpScaleKey_ != currentKey) {
            const double tileScale = scaleOfKey(lastSharpScaleKey_);
            const double toTile = tileScale / scale;
            const pdf::PixelArea seen = visibleDeviceArea(view_, ratio);
            const pdf::PixelArea area{static_cast<int>(seen.x * toTile),
                                      static_cast<int>(seen.y * toTile),
                                      static_cast<int>(std::ceil(seen.width * toTile)) + 1,
                                      static_cast<int>(std::ceil(seen.height * toTile)) + 1};
            auto pictures = tilesCovering(shown_.generation, shown_.page, tileScale, area);
            for (const WorkKey& piece : lastSharpPieces_)
                if (piece.page == shown_.page)
                    pictures.push_back(piece);
            for (const WorkKey& picture : pictures) {
                const QRectF place = placeOnCanvas(picture, tileScale);
                if (!missing.intersects(place.toAlignedRect()))
                    continue;
                if (auto image = cached(picture)) {
                    standIns.emplace_back(place, std::move(image));
                    // Whole pixels only: a pixel it covers in part still needs the preview.
                    standInsCover +=
                        QRect(QPoint(static_cast<int>(std::ceil(place.left())),
                                     static_cast<int>(std::ceil(place.top()))),
                              QPoint(static_cast<int>(std::floor(place.right())) - 1,
                                     static_cast<int>(std::floor(place.bottom())) - 1));
                }
            }
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QRegion previewPart = missing.subtracted(standInsCover);
        if (const auto preview = standIn(); preview && !previewPart.isEmpty()) {
            painter.setClipRegion(previewPart);
            painter.drawImage(page, imageOf(*preview));
        }
        painter.setClipRegion(missing);
        for (const auto& [place, image] : standIns)
            painter.drawImage(place, imageOf(*image));
        painter.restore();
    }
    if (unsharp.empty()) {
        lastSharpScaleKey_ = currentKey;
        lastSharpPieces_ = viewPieces_;
    }
    for (const auto& [key, image] : sharp)
        painter.drawImage(placeOnCanvas(key, scale), imageOf(*image));
    findBar_->paintHits(painter, shown_.page, corner, scale / ratio);
    selector_->paint(painter, shown_.page, corner, scale / ratio);
}

} // namespace viewer
