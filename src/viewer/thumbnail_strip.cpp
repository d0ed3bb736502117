/*
 * Drives the thumbnail list found in the main window: fill gives every page a blank placeholder,
 * update puts scaled previews on those in view and records them in drawn_, and visiblePages finds
 * the rows in view by probing the viewport. Scrolling and switching tabs call seenChanged so the
 * owner can ask for previews; a click reports its page, counted from one. Without the list, every
 * method ends early or finds drawn_ and the visible pages empty.
 */
#include "viewer/thumbnail_strip.h"

#include "ui/element_ids.h"
#include "ui/resources.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "viewer/qimage_view.h"

#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>

namespace viewer {
namespace {
constexpr int thumbnailSide = 150; // logical pixels
} // namespace

ThumbnailStrip::ThumbnailStrip(QWidget* mainWindow, std::function<void(int page)> chosen,
                               std::function<void()> seenChanged)
    : list_(ui::elementAs<QListWidget>(mainWindow, ids::thumbnailList)) {
    if (!list_)
        return;
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::TopToBottom);
    list_->setWrapping(false);
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(true);
    list_->setIconSize(QSize(thumbnailSide, thumbnailSide));
    list_->setSpacing(6);
    QObject::connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, context_.get(),
                     seenChanged);
    if (auto* tabs = ui::elementAs<QTabWidget>(mainWindow, ids::outlineTabs))
        QObject::connect(tabs, &QTabWidget::currentChanged, context_.get(), seenChanged);
    QObject::connect(list_, &QListWidget::itemClicked, context_.get(),
                     [this, chosen](QListWidgetItem* item) { chosen(list_->row(item) + 1); });
}

ThumbnailStrip::~ThumbnailStrip() = default;

void ThumbnailStrip::fill(int pageCount) {
    if (!list_)
        return;
    list_->clear();
    // One flag per page, by page - 1; a negative count is taken as none.
    drawn_.assign(static_cast<size_t>(std::max(pageCount, 0)), false);
    // Three quarters as wide as high: 112 by 150, by integer division.
    QPixmap blank(thumbnailSide * 3 / 4, thumbnailSide);
    blank.fill(Qt::white);
    const QIcon placeholder(blank);
    for (int page = 1; page <= pageCount; ++page)
        list_->addItem(
            new QListWidgetItem(placeholder, ui::toUiText("第 " + std::to_string(page) + " 页")));
}

void ThumbnailStrip::markShown(int page) {
    if (list_ && page >= 1 && page <= list_->count()) {
        // Signals are blocked so selecting the row here notifies no listener of the list.
        const QSignalBlocker quiet(list_);
        list_->setCurrentRow(page - 1);
    }
}

std::vector<int> ThumbnailStrip::visiblePages() const {
    std::vector<int> pages;
    if (!list_ || !list_->isVisible() || list_->count() == 0)
        return pages;
    // Asked after every finished tile: only the rows at the top and bottom of the view are looked
    // up, not every page's row.
    const QRect seen = list_->viewport()->rect();
    // All rows share one column, so probing at the first item's centre x can hit any row.
    const int column = list_->visualItemRect(list_->item(0)).center().x();
    // Rows stand one under the other, with spacing between: look a little into the view.
    QModelIndex first;
    // Probing every 4 pixels over the first 40 steps past the spacing gap; when nothing is hit, no
    // row is in view.
    for (int y = seen.top(); !first.isValid() && y < seen.top() + 40; y += 4)
        first = list_->indexAt(QPoint(column, y));
    if (!first.isValid())
        return pages;
    QModelIndex last;
    for (int y = seen.bottom(); !last.isValid() && y > seen.bottom() - 40; y -= 4)
        last = list_->indexAt(QPoint(column, y));
    // When the bottom probe hits nothing, the list ends above the view's bottom, so the rows run
    // to the last one.
    const int lastRow = last.isValid() ? last.row() : list_->count() - 1;
    for (int row = first.row(); row <= lastRow; ++row)
        pages.push_back(row + 1);
    return pages;
}

void ThumbnailStrip::update(const std::function<PageImage(int page)>& preview) {
    for (int page : visiblePages()) {
        auto drawn = drawn_.begin() + (page - 1);
        if (*drawn)
            continue;
        // A page without a preview yet stays blank and is tried again on the next update.
        const auto image = preview(page);
        if (!image)
            continue;
        const QImage small = imageOf(*image).scaled(thumbnailSide, thumbnailSide,
                                                    Qt::KeepAspectRatio, Qt::SmoothTransformation);
        list_->item(page - 1)->setIcon(QIcon(QPixmap::fromImage(small)));
        *drawn = true;
    }
}

bool ThumbnailStrip::drawn(int page) const {
    return page >= 1 && page <= static_cast<int>(drawn_.size()) &&
           drawn_[static_cast<size_t>(page - 1)];
}

} // namespace viewer
