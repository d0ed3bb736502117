/*
 * Draws the print preview: the page scaled to fit and centred, the sheets laid over it, and a
 * dashed region. pageRect computes that fit from the widget size and the page size in points, and
 * paint and toPage both use it to convert between page points and widget pixels. The setters store
 * their value and schedule a repaint. A left-button drag is followed only while region dragging is
 * on. On release the dragged rectangle becomes the region and is passed to the callback in page
 * points.
 */
#include "ui/sheet_preview.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace ui {

// After the 8-pixel margins this leaves at least 184 by 184 pixels for the page.
SheetPreview::SheetPreview(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 200);
}

void SheetPreview::setPage(QImage image, QSizeF pagePoints) {
    image_ = std::move(image);
    pagePoints_ = pagePoints;
    update();
}

void SheetPreview::setSheets(std::vector<QRectF> sheets) {
    sheets_ = std::move(sheets);
    update();
}

void SheetPreview::setRegion(std::optional<QRectF> region) {
    region_ = region;
    update();
}

// Turning dragging off does not stop a drag already under way: move and release check only
// dragFrom_, so that drag still completes.
void SheetPreview::setRegionDragging(bool on, std::function<void(QRectF)> regionDragged) {
    dragging_ = on;
    regionDragged_ = std::move(regionDragged);
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
}

// Fits the page inside the widget, 8 pixels in from each side, keeping its aspect ratio by taking
// the smaller of the two axis scales. Example: a 400x300 widget leaves a 384x284 room, and a
// 595x842-point page scales by min(0.645, 0.337) = 0.337 to about 201x284, centred across. An
// empty page size gives an empty rect, which paint and toPage treat as nothing shown.
QRectF SheetPreview::pageRect() const {
    if (pagePoints_.isEmpty())
        return {};
    const QRectF room = QRectF(rect()).adjusted(8, 8, -8, -8);
    const double scale =
        std::min(room.width() / pagePoints_.width(), room.height() / pagePoints_.height());
    const QSizeF size = pagePoints_ * scale;
    return {room.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

// Undoes the fit by subtracting the page's top-left and dividing by the same scale. The result is
// clamped to the page, so a drag that leaves the page stops at its edge. With no page shown it
// returns the origin.
QPointF SheetPreview::toPage(QPointF widgetPoint) const {
    const QRectF page = pageRect();
    if (page.isEmpty())
        return {};
    const double scale = page.width() / pagePoints_.width();
    const QPointF point = (widgetPoint - page.topLeft()) / scale;
    return {std::clamp(point.x(), 0.0, pagePoints_.width()),
            std::clamp(point.y(), 0.0, pagePoints_.height())};
}

// Normalized, so dragging up or to the left still gives a positive width and height. Stays empty
// until both endpoints are set.
QRectF SheetPreview::dragged() const {
    if (!dragFrom_ || !dragTo_)
        return {};
    return QRectF(toPage(*dragFrom_), toPage(*dragTo_)).normalized();
}

void SheetPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRectF page = pageRect();
    if (page.isEmpty())
        return;
    painter.fillRect(page, Qt::white);
    if (!image_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(page, image_);
    }
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawRect(page);
    // Width alone gives the points-to-pixels factor, because pageRect scales both axes by the same
    // amount.
    const double scale = page.width() / pagePoints_.width();
    const auto onWidget = [&](const QRectF& points) {
        return QRectF(page.topLeft() + points.topLeft() * scale, points.size() * scale);
    };
    // The sheets: each outlined, lightly filled, and numbered in reading order.
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const QRectF sheet = onWidget(sheets_[i]);
        painter.fillRect(sheet, QColor(30, 110, 220, 28));
        painter.setPen(QPen(QColor(30, 110, 220), 1.5));
        painter.drawRect(sheet);
        // A single sheet is left unnumbered.
        if (sheets_.size() > 1)
            painter.drawText(sheet.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop,
                             QString::number(i + 1));
    }
    // While a drag is under way its rectangle replaces the stored region. With neither, nothing is
    // drawn.
    const QRectF region = dragFrom_ ? dragged() : region_.value_or(QRectF());
    if (!region.isEmpty()) {
        painter.setPen(QPen(QColor(220, 60, 30), 1.5, Qt::DashLine));
        painter.drawRect(onWidget(region));
    }
}

// Both endpoints start at the press point, so dragged() is defined from the first repaint on.
void SheetPreview::mousePressEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragFrom_ = dragTo_ = event->position();
    update();
}

void SheetPreview::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_)
        return QWidget::mouseMoveEvent(event);
    dragTo_ = event->position();
    update();
}

// The rectangle is taken before the endpoints are cleared, since dragged() reads them. A result
// under one point in either direction is dropped without calling regionDragged_.
void SheetPreview::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragFrom_)
        return QWidget::mouseReleaseEvent(event);
    dragTo_ = event->position();
    const QRectF region = dragged();
    dragFrom_.reset();
    dragTo_.reset();
    // A click without a drag keeps the region there was.
    if (region.width() >= 1 && region.height() >= 1) {
        region_ = region;
        if (regionDragged_)
            regionDragged_(region);
    }
    update();
}

} // namespace ui
