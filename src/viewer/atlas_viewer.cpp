#include "viewer/atlas_viewer.h"

#include "ui/element_ids.h"
#include "ui/key_hook.h"
#include "ui/resources.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "viewer/navigation.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>

#include <cmath>
#include <filesystem>

namespace viewer {
namespace {

constexpr int thumbnailSide = 150; // logical pixels

QImage imageOf(const RgbImage& image) {
    return QImage(image.pixels.get(), image.width, image.height, image.stride,
                  image.format == PixelFormat::Bgrx ? QImage::Format_RGB32 : QImage::Format_RGB888);
}

} // namespace

AtlasViewer::AtlasViewer(QWidget* mainWindow, ui::TreeAdapter* outlineAdapter,
                         std::string programDir, size_t cacheBytes)
    : programDir_(std::move(programDir)), outlineAdapter_(outlineAdapter),
      canvas_(ui::elementAs<ui::PageCanvas>(mainWindow, ids::pagePicture)),
      pageBox_(ui::elementAs<QLineEdit>(mainWindow, ids::pageBox)),
      pageCountBox_(ui::elementAs<QLineEdit>(mainWindow, ids::pageCountBox)),
      zoomBox_(ui::elementAs<QComboBox>(mainWindow, ids::zoomBox)),
      tiles_(std::make_unique<TileRenderer>(pdf_, cacheBytes, 2)),
      finder_(std::make_unique<TextFinder>(pdf_)),
      findBar_(ui::elementById(mainWindow, ids::findBar)),
      findBox_(ui::elementAs<QLineEdit>(mainWindow, ids::findBox)),
      findCount_(ui::elementAs<QLabel>(mainWindow, ids::findCount)),
      thumbnails_(ui::elementAs<QListWidget>(mainWindow, ids::thumbnailList)) {
    setThinLineEnhancement(true);
    // Finished work is taken up on the window's thread; a burst of tiles asks for one update.
    tiles_->setOnReady([this] { postOnce(updatePending_, &AtlasViewer::workFinished); });
    if (canvas_) {
        view_.screenDpi = canvas_->logicalDpiX() > 0 ? canvas_->logicalDpiX() : 96;
        view_ = withViewSize(view_, canvas_->viewSize().width(), canvas_->viewSize().height());
        canvas_->setHandlers({[this](QPainter& painter) { paint(painter); },
                              [this](int steps, QPointF at) {
                                  zoomAt(steps, {at.x(), at.y()});
                              },
                              [this] { viewChanged(); }});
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
    finder_->setOnProgress([this] { postOnce(findPending_, &AtlasViewer::findProgress); });
    if (findBox_) {
        findBox_->setProperty(ui::keepsItsKeysProperty, true); // Enter finds, turns no page
        // Enter and Shift+Enter go to the next and previous hit; Esc closes the bar.
        ui::onKeyPress(findBox_, [this](int key, Qt::KeyboardModifiers modifiers) {
            if (key == Qt::Key_Escape)
                closeFindBar();
            else if (key == Qt::Key_Return || key == Qt::Key_Enter)
                findNext(modifiers & Qt::ShiftModifier ? -1 : 1);
            else
                return false;
            return true;
        });
        QObject::connect(findBox_, &QLineEdit::textEdited, context_.get(),
                         [this](const QString& text) { find(ui::fromUiText(text)); });
    }
    if (thumbnails_) {
        thumbnails_->setViewMode(QListView::IconMode);
        thumbnails_->setFlow(QListView::TopToBottom);
        thumbnails_->setWrapping(false);
        thumbnails_->setMovement(QListView::Static);
        thumbnails_->setResizeMode(QListView::Adjust);
        thumbnails_->setUniformItemSizes(true);
        thumbnails_->setIconSize(QSize(thumbnailSide, thumbnailSide));
        thumbnails_->setSpacing(6);
        // Pages are drawn as they scroll into view, and only while the list is seen.
        QObject::connect(thumbnails_->verticalScrollBar(), &QScrollBar::valueChanged,
                         context_.get(), [this] { requestWork(); });
        if (auto* tabs = ui::elementAs<QTabWidget>(mainWindow, ids::outlineTabs))
            QObject::connect(tabs, &QTabWidget::currentChanged, context_.get(), [this] {
                requestWork();
                updateThumbnails();
            });
        QObject::connect(thumbnails_, &QListWidget::itemClicked, context_.get(),
                         [this](QListWidgetItem* item) { turnTo(thumbnails_->row(item) + 1); });
    }
    ui::onClick(mainWindow, ids::findPreviousButton, [this] { findNext(-1); });
    ui::onClick(mainWindow, ids::findNextButton, [this] { findNext(1); });
    ui::onClick(mainWindow, ids::findCloseButton, [this] { closeFindBar(); });
}

// From a worker: `handler` runs on the window's thread, once however many reports came meanwhile
// (it clears `pending`).
void AtlasViewer::postOnce(std::atomic<bool>& pending, void (AtlasViewer::*handler)()) {
    if (pending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        context_.get(), [this, handler] { (this->*handler)(); }, Qt::QueuedConnection);
}

AtlasViewer::~AtlasViewer() {
    finder_.reset();
    tiles_.reset(); // the workers stop before anything they report to goes
    context_.reset();
    if (canvas_)
        canvas_->setHandlers({});
}

bool AtlasViewer::loadAtlasFile(std::string& path, std::string& password) {
    if (path.empty())
        path = (std::filesystem::path(programDir_) / defaultAtlasFile).string();
    password.clear();
    const bool loaded = pdf_.loadFromFile(path, password);
    if (loaded) {
        tiles_->clear(); // the old document's pages are not shown again
        pageCount_ = pdf_.pageCount();
        shownPage_ = 0;
        currentHit_.reset();
        fillThumbnails();
        if (findBar_ && !findBar_->isHidden())
            finder_->start(finder_->query(), 1); // the same words in the new atlas
        else
            finder_->prepare(); // ready before the reader asks
    }
    return loaded;
}

void AtlasViewer::fillOutline(bool clearFirst) {
    if (!outlineAdapter_)
        return;
    if (clearFirst)
        outlineAdapter_->deleteAll();
    const int pageno = outlineAdapter_->columnIndex(QStringLiteral("pageno"));
    ui::TreeAdapter::BulkInsert bulk(*outlineAdapter_);
    for (int index = 1; index <= pdf_.outlineCount(); ++index) {
        const int id = pdf_.outlineId(index);
        const int item = outlineAdapter_->insertItemUtf8(pdf_.outlineTitle(id), ui::rootItem);
        outlineAdapter_->setItemUtf8(item, pageno, std::to_string(pdf_.outlinePage(id)));
    }
}

void AtlasViewer::openDefaultAtlas() {
    std::string path, password;
    loadAtlasFile(path, password);
    fillOutline(false);
    currentPage_ = 1;
    showPage(currentPage_);
}

bool AtlasViewer::openStartAtlas(const std::string& path) {
    std::string file = path, password;
    if (file.empty() || !loadAtlasFile(file, password))
        return false;
    fillOutline(false);
    currentPage_ = 1;
    showPage(currentPage_);
    return true;
}

void AtlasViewer::goToPlace(int page, FitMode fit, double zoom) {
    // Kept as they are: the page's size, against which a zoom is bounded, may not be known yet.
    view_.fit = fit;
    view_.zoom = zoom;
    turnTo(page);
}

void AtlasViewer::setUpPageBoxes() {
    for (QLineEdit* box : {pageBox_, pageCountBox_})
        if (box)
            box->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ui::setEditText(pageBox_, std::to_string(currentPage_));
    ui::setEditText(pageCountBox_, std::to_string(pageCount_));
}

bool AtlasViewer::openAtlas(const std::string& path) {
    std::string file = path, password;
    if (!loadAtlasFile(file, password))
        return false;
    currentPage_ = 1;
    showPageNumber(pageBox_, 1);
    showPageNumber(pageCountBox_, pageCount_);
    fillOutline(true);
    showPage(1);
    return true;
}

void AtlasViewer::showPage(int page) {
    if (thumbnails_ && page >= 1 && page <= thumbnails_->count()) {
        const QSignalBlocker quiet(thumbnails_);
        thumbnails_->setCurrentRow(page - 1); // the page shown is marked
    }
    const std::uint64_t generation = pdf_.generation();
    const int shown = page >= 1 && page <= pageCount_ ? page : 0;
    if (shown != 0 && shown == shownPage_ && generation == shownGeneration_ && shownSizeKnown_) {
        requestWork(); // the same page stays as it is seen
        return;
    }
    shownPage_ = shown;
    shownGeneration_ = generation;
    shownSizeKnown_ = false;
    lastSharpScaleKey_ = 0;
    if (shown != 0)
        if (const auto size = tiles_->recordedSize(generation, shown)) {
            shownSizeKnown_ = true;
            view_ = withPage(view_, *size);
        }
    applyView(view_);
}

void AtlasViewer::showPageNumber(QLineEdit* box, int number) {
    ui::setEditText(box, std::to_string(number));
    if (box)
        box->repaint();
}

int AtlasViewer::readPageBox() const {
    return pageNumberFromText(ui::editText(pageBox_));
}

void AtlasViewer::turnTo(int page) {
    currentPage_ = page;
    showPage(currentPage_);
    showPageNumber(pageBox_, currentPage_);
}

void AtlasViewer::previousPage() {
    turnTo(previousPageOf(currentPage_));
}

void AtlasViewer::nextPage() {
    turnTo(nextPageOf(currentPage_, pdf_.pageCount()));
}

void AtlasViewer::onPageKey(int qtKey) {
    const auto action = pageActionForKey(qtKey);
    if (!action)
        return; // not a page key: the page box keeps what is being typed
    turnTo(pageForAction(*action, readPageBox(), pageCount_));
}

void AtlasViewer::goToOutlineEntry(int item) {
    if (!outlineAdapter_)
        return;
    turnTo(pageNumberFromText(
        ui::fromUiText(outlineAdapter_->itemText(item, QStringLiteral("pageno")))));
}

void AtlasViewer::setFit(FitMode fit) {
    applyView(withFit(view_, fit));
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
    tiles_->clear();
    lastSharpScaleKey_ = 0;
    requestWork();
}

double AtlasViewer::deviceRatio() const {
    return canvas_ ? canvas_->devicePixelRatioF() : 1.0;
}

// Device pixels per point: a whole key, so tiles and their places agree exactly.
double AtlasViewer::deviceScale() const {
    return deviceScaleOf(view_);
}

double AtlasViewer::deviceScaleOf(const ViewState& view) const {
    return scaleOfKey(scaleKeyOf(pixelsPerPoint(view) * deviceRatio()));
}

PixelArea AtlasViewer::visibleDeviceArea(const ViewState& view) const {
    const double toDevice = deviceScaleOf(view) / pixelsPerPoint(view);
    const Rect seen = visiblePageArea(view);
    if (seen.empty())
        return {};
    const int left = static_cast<int>(std::floor(seen.x * toDevice));
    const int top = static_cast<int>(std::floor(seen.y * toDevice));
    const int right = static_cast<int>(std::ceil((seen.x + seen.width) * toDevice));
    const int bottom = static_cast<int>(std::ceil((seen.y + seen.height) * toDevice));
    return {left, top, right - left, bottom - top};
}

void AtlasViewer::applyView(const ViewState& view) {
    view_ = clampScroll(view);
    if (canvas_) {
        if (shownSizeKnown_)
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
    if (onPlaceChanged_)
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
    requestWork();
}

void AtlasViewer::workFinished() {
    updatePending_ = false;
    const auto size = shownPage_ != 0 && !shownSizeKnown_
                          ? tiles_->recordedSize(shownGeneration_, shownPage_)
                          : std::nullopt;
    if (size) {
        shownSizeKnown_ = true;
        applyView(withPage(view_, *size)); // asks for the work of the view, now known
        revealHit();
    } else {
        requestWork();
    }
    updateThumbnails();
    if (canvas_)
        canvas_->viewport()->update();
}

void AtlasViewer::fillThumbnails() {
    if (!thumbnails_)
        return;
    thumbnails_->clear();
    thumbnailDrawn_.assign(static_cast<size_t>(pageCount_), false);
    QPixmap blank(thumbnailSide * 3 / 4, thumbnailSide);
    blank.fill(Qt::white);
    const QIcon placeholder(blank);
    for (int page = 1; page <= pageCount_; ++page)
        thumbnails_->addItem(
            new QListWidgetItem(placeholder, ui::toUiText("第 " + std::to_string(page) + " 页")));
}

std::vector<int> AtlasViewer::visibleThumbnailPages() const {
    std::vector<int> pages;
    if (!thumbnails_ || !thumbnails_->isVisible())
        return pages;
    // Asked after every finished tile: only the rows at the top and bottom of the view are looked
    // up, not every page's row.
    if (thumbnails_->count() == 0)
        return pages;
    const QRect seen = thumbnails_->viewport()->rect();
    const int column = thumbnails_->visualItemRect(thumbnails_->item(0)).center().x();
    // Rows stand one under the other, with spacing between: look a little into the view.
    QModelIndex first;
    for (int y = seen.top(); !first.isValid() && y < seen.top() + 40; y += 4)
        first = thumbnails_->indexAt(QPoint(column, y));
    if (!first.isValid())
        return pages;
    QModelIndex last;
    for (int y = seen.bottom(); !last.isValid() && y > seen.bottom() - 40; y -= 4)
        last = thumbnails_->indexAt(QPoint(column, y));
    const int lastRow = last.isValid() ? last.row() : thumbnails_->count() - 1;
    for (int row = first.row(); row <= lastRow; ++row)
        pages.push_back(row + 1);
    return pages;
}

void AtlasViewer::updateThumbnails() {
    for (int page : visibleThumbnailPages()) {
        auto drawn = thumbnailDrawn_.begin() + (page - 1);
        if (*drawn)
            continue;
        const auto preview = tiles_->cachedImage({shownGeneration_, page, JobKind::Preview});
        if (!preview)
            continue;
        const QImage small = imageOf(*preview).scaled(
            thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        thumbnails_->item(page - 1)->setIcon(QIcon(QPixmap::fromImage(small)));
        *drawn = true;
    }
}

std::vector<TileKey> AtlasViewer::wantedWork() {
    std::vector<TileKey> jobs;
    if (shownPage_ == 0)
        return jobs;
    const std::uint64_t generation = shownGeneration_;
    auto pageWork = [&](int page, const ViewState* view) {
        jobs.push_back({generation, page, JobKind::Record});
        const TileKey preview{generation, page, JobKind::Preview};
        if (!view) {
            jobs.push_back(preview);
            return;
        }
        const double scale = deviceScaleOf(*view);
        // Near the preview's own size the tiles come as fast as the preview would: they go
        // first, and the preview is drawn afterwards to stand in when zooming or panning.
        const bool tilesFirst =
            std::max(view->page.width, view->page.height) * scale <= previewLongestSide * 3;
        if (!tilesFirst)
            jobs.push_back(preview);
        if (page == shownPage_)
            for (const TileKey& piece : viewPieces())
                jobs.push_back(piece);
        for (const TileKey& tile : tilesCovering(generation, page, scale, visibleDeviceArea(*view)))
            jobs.push_back(tile);
        if (tilesFirst)
            jobs.push_back(preview);
    };
    pageWork(shownPage_, shownSizeKnown_ ? &view_ : nullptr);
    foregroundJobs_ = jobs.size();
    // The pages a reader turns to next, as they will first be seen.
    for (int neighbour : {shownPage_ + 1, shownPage_ - 1}) {
        if (neighbour < 1 || neighbour > pageCount_)
            continue;
        const auto size = tiles_->recordedSize(generation, neighbour);
        const ViewState next = size ? withPage(view_, *size) : view_;
        pageWork(neighbour, size ? &next : nullptr);
    }
    for (int page : visibleThumbnailPages()) {
        jobs.push_back({generation, page, JobKind::Record});
        jobs.push_back({generation, page, JobKind::Preview});
    }
    return jobs;
}

void AtlasViewer::requestWork() {
    auto jobs = wantedWork();
    tiles_->request(std::move(jobs), foregroundJobs_);
}

void AtlasViewer::showZoomText() {
    if (zoomBox_ && !zoomBox_->view()->isVisible())
        zoomBox_->setEditText(ui::toUiText(zoomText(view_)));
}

void AtlasViewer::openFindBar() {
    if (!findBar_ || !findBox_)
        return;
    findBar_->show();
    findBox_->setFocus(Qt::ShortcutFocusReason);
    findBox_->selectAll();
    if (!findBox_->text().isEmpty() && finder_->query() != ui::fromUiText(findBox_->text()))
        find(ui::fromUiText(findBox_->text()));
}

void AtlasViewer::closeFindBar() {
    if (findBar_)
        findBar_->hide();
    finder_->stop();
    currentHit_.reset();
    if (findCount_)
        findCount_->clear();
    if (canvas_) {
        canvas_->setFocus();
        canvas_->viewport()->update();
    }
}

void AtlasViewer::find(const std::string& text) {
    currentHit_.reset();
    if (findBox_ && ui::fromUiText(findBox_->text()) != text)
        ui::setEditText(findBox_, text);
    finder_->start(text, currentPage_ >= 1 && currentPage_ <= pageCount_ ? currentPage_ : 1);
    showFindCount();
    if (canvas_)
        canvas_->viewport()->update();
}

void AtlasViewer::findNext(int direction) {
    const auto hits = finder_->hits();
    if (hits.empty())
        return;
    auto next = hits.begin();
    if (currentHit_) {
        auto at = std::find(hits.begin(), hits.end(), *currentHit_);
        if (at == hits.end())
            at = std::lower_bound(hits.begin(), hits.end(), *currentHit_);
        if (direction > 0)
            next = at == hits.end() || std::next(at) == hits.end() ? hits.begin() : std::next(at);
        else
            next = at == hits.begin() ? std::prev(hits.end()) : std::prev(at);
    } else {
        // The first hit on or after the page shown.
        next = std::lower_bound(hits.begin(), hits.end(), TextFinder::Hit{currentPage_, 0});
        if (next == hits.end())
            next = hits.begin();
    }
    goToHit(*next);
}

void AtlasViewer::findProgress() {
    findPending_ = false;
    if (!currentHit_ && !finder_->hits().empty())
        findNext(1); // the first hit is shown as soon as it is known
    showFindCount();
    if (canvas_)
        canvas_->viewport()->update();
}

void AtlasViewer::goToHit(const TextFinder::Hit& hit) {
    currentHit_ = hit;
    if (hit.page != currentPage_ || hit.page != shownPage_)
        turnTo(hit.page);
    revealPending_ = true;
    revealHit();
    showFindCount();
}

// Scrolls (and zooms in, where the text would be too small to read) so the current hit is seen.
void AtlasViewer::revealHit() {
    if (!revealPending_ || !currentHit_ || !shownSizeKnown_ || currentHit_->page != shownPage_)
        return;
    const auto onPage = finder_->hitsOn(currentHit_->page);
    if (currentHit_->index >= static_cast<int>(onPage.size()) || onPage[currentHit_->index].empty())
        return;
    revealPending_ = false;
    const Rect box = onPage[currentHit_->index].front();
    ViewState view = view_;
    // Only text too small to read is zoomed into, and only to a reading size; a single letter
    // typed so far (the search is still being written) never zooms.
    constexpr double tooSmall = 7, readable = 12; // logical pixels of a hit's height
    const double height = box.height * pixelsPerPoint(view);
    if (height < tooSmall && foldQuery(finder_->query()).size() >= 2)
        view = zoomAbout(view, effectiveZoom(view) * readable / std::max(height, 0.01), {0, 0});
    const double scale = pixelsPerPoint(view);
    view.scrollX = pageMargin + (box.x + box.width / 2) * scale - view.viewWidth / 2;
    view.scrollY = pageMargin + (box.y + box.height / 2) * scale - view.viewHeight / 2;
    applyView(view);
}

void AtlasViewer::showFindCount() {
    if (!findCount_)
        return;
    const auto hits = finder_->hits();
    const bool finished = finder_->finished();
    std::string text;
    if (foldQuery(finder_->query()).empty())
        text.clear();
    else if (hits.empty())
        text = finished ? "没有找到" : "正在查找…";
    else {
        int at = 0;
        if (currentHit_)
            if (const auto found = std::find(hits.begin(), hits.end(), *currentHit_);
                found != hits.end())
                at = static_cast<int>(found - hits.begin()) + 1;
        text = "第 " + std::to_string(at) + " / " + std::to_string(hits.size()) + " 处" +
               (finished ? "" : " …");
    }
    ui::setShapeText(findCount_, text);
}

PageImage AtlasViewer::standIn() {
    if (auto preview = tiles_->cachedImage({shownGeneration_, shownPage_, JobKind::Preview}))
        return preview;
    return tiles_->cachedImage({shownGeneration_, shownPage_, JobKind::Glimpse});
}

std::vector<std::pair<TileKey, PageImage>> AtlasViewer::sharpPieces() {
    std::vector<std::pair<TileKey, PageImage>> sharp;
    const double scale = deviceScale();
    for (const TileKey& tile :
         tilesCovering(shownGeneration_, shownPage_, scale, visibleDeviceArea(view_)))
        if (auto image = tiles_->cachedImage(tile))
            sharp.emplace_back(tile, std::move(image));
    for (const TileKey& piece : viewPieces_)
        if (piece.generation == shownGeneration_ && piece.page == shownPage_ &&
            piece.scaleKey == scaleKeyOf(scale))
            if (auto image = tiles_->cachedImage(piece))
                sharp.emplace_back(piece, std::move(image));
    return sharp;
}

QRegion AtlasViewer::unsharpArea(const std::vector<std::pair<TileKey, PageImage>>& sharp) const {
    const PixelArea seen = visibleDeviceArea(view_);
    QRegion missing(seen.x, seen.y, seen.width, seen.height);
    for (const auto& [key, image] : sharp) {
        const PixelArea at = tileArea(key, view_.page);
        missing -= QRegion(at.x, at.y, at.width, at.height);
    }
    return missing;
}

bool AtlasViewer::pageDrawn() {
    if (shownPage_ == 0 || !shownSizeKnown_) // nothing is painted before the page's size is known
        return false;
    return standIn() || !sharpPieces().empty();
}

bool AtlasViewer::pageSharp() {
    if (shownPage_ == 0 || !shownSizeKnown_)
        return false;
    return unsharpArea(sharpPieces()).isEmpty();
}

std::vector<TileKey> AtlasViewer::viewPieces() {
    const double scale = deviceScale();
    const int key = scaleKeyOf(scale);
    if (!viewPieces_.empty() &&
        (viewPieces_.front().generation != shownGeneration_ ||
         viewPieces_.front().page != shownPage_ || viewPieces_.front().scaleKey != key))
        viewPieces_.clear();
    if (!viewPieces_.empty())
        return viewPieces_; // until drawn, though the reader scrolls meanwhile
    // Only a page larger than the view, at a scale none of whose tiles in view is there yet.
    const PixelArea seen = visibleDeviceArea(view_);
    const bool larger =
        view_.page.width * scale > seen.width + 1 || view_.page.height * scale > seen.height + 1;
    if (!larger || seen.width <= 0 || seen.height <= 0)
        return {};
    for (const TileKey& tile : tilesCovering(shownGeneration_, shownPage_, scale, seen))
        if (tiles_->cachedImage(tile))
            return {};
    // Halves across the longer side, one for each worker.
    const bool sideBySide = seen.width >= seen.height;
    for (int half = 0; half < 2; ++half) {
        PixelArea piece = seen;
        if (sideBySide) {
            piece.width = half == 0 ? seen.width / 2 : seen.width - seen.width / 2;
            piece.x += half == 0 ? 0 : seen.width / 2;
        } else {
            piece.height = half == 0 ? seen.height / 2 : seen.height - seen.height / 2;
            piece.y += half == 0 ? 0 : seen.height / 2;
        }
        viewPieces_.push_back({shownGeneration_, shownPage_, JobKind::View, key, piece.x, piece.y,
                               piece.width, piece.height});
    }
    return viewPieces_;
}

void AtlasViewer::paint(QPainter& painter) {
    if (shownPage_ == 0 || !shownSizeKnown_)
        return;
    const double ratio = deviceRatio();
    const double scale = deviceScale(); // device pixels per point
    const Point origin = pageOrigin(view_);
    // The page's corner on a device pixel, so tiles meet without seams.
    const QPointF corner(std::round(origin.x * ratio) / ratio,
                         std::round(origin.y * ratio) / ratio);
    const QRectF page(corner,
                      QSizeF(view_.page.width * scale / ratio, view_.page.height * scale / ratio));
    painter.fillRect(page.translated(3, 3), QColor(0, 0, 0, 40)); // a sheet lying on the desk
    painter.fillRect(page, Qt::white);

    // The sharp tiles there are; where one is missing, something at once: the tiles of the last
    // sharp zoom scaled, over the preview scaled. Scaling costs the window's thread, so only the
    // missing places are filled that way.
    const int currentKey = scaleKeyOf(scale);
    auto placeOf = [&](const TileKey& tile, double tileScale) {
        const double toLogical = scale / ratio / tileScale;
        const PixelArea at = tileArea(tile, view_.page);
        return QRectF(corner.x() + at.x * toLogical, corner.y() + at.y * toLogical,
                      at.width * toLogical, at.height * toLogical);
    };
    const auto sharp = sharpPieces();
    QRegion missing; // where no sharp picture is, in the painter's pixels
    for (const QRect& area : unsharpArea(sharp))
        missing += QRectF(corner.x() + area.x() / ratio, corner.y() + area.y() / ratio,
                          area.width() / ratio, area.height() / ratio)
                       .toAlignedRect();
    if (!missing.isEmpty()) {
        painter.save();
        painter.setClipRegion(missing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (const auto preview = standIn())
            painter.drawImage(page, imageOf(*preview));
        if (lastSharpScaleKey_ != 0 && lastSharpScaleKey_ != currentKey) {
            const double tileScale = scaleOfKey(lastSharpScaleKey_);
            const double toTile = tileScale / scale;
            const PixelArea seen = visibleDeviceArea(view_);
            const PixelArea area{static_cast<int>(seen.x * toTile),
                                 static_cast<int>(seen.y * toTile),
                                 static_cast<int>(std::ceil(seen.width * toTile)) + 1,
                                 static_cast<int>(std::ceil(seen.height * toTile)) + 1};
            for (const TileKey& tile :
                 tilesCovering(shownGeneration_, shownPage_, tileScale, area)) {
                const QRectF place = placeOf(tile, tileScale);
                if (!missing.intersects(place.toAlignedRect()))
                    continue;
                if (const auto image = tiles_->cachedImage(tile))
                    painter.drawImage(place, imageOf(*image));
            }
        }
        painter.restore();
    } else {
        lastSharpScaleKey_ = currentKey;
    }
    for (const auto& [key, image] : sharp)
        painter.drawImage(placeOf(key, scale), imageOf(*image));

    // Hits of the find bar: all of them marked, the current one distinctly.
    if (!findBar_ || findBar_->isHidden())
        return;
    const auto hits = finder_->hitsOn(shownPage_);
    const double toLogical = scale / ratio;
    for (int i = 0; i < static_cast<int>(hits.size()); ++i) {
        const bool current =
            currentHit_ && currentHit_->page == shownPage_ && currentHit_->index == i;
        for (const Rect& box : hits[static_cast<size_t>(i)]) {
            const QRectF marked(corner.x() + box.x * toLogical - 1,
                                corner.y() + box.y * toLogical - 1, box.width * toLogical + 2,
                                box.height * toLogical + 2);
            painter.fillRect(marked, current ? QColor(255, 120, 0, 110) : QColor(255, 214, 0, 100));
            if (current) {
                painter.setPen(QPen(QColor(220, 80, 0), 1.5));
                painter.drawRect(marked);
            }
        }
    }
}

} // namespace viewer
