#pragma once
// The print dialog's preview: the page small, the sheets it is printed on drawn over it and
// numbered, and, where a region is asked for, the region dragged on it.
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace ui {

class SheetPreview : public QWidget {
    Q_OBJECT
public:
    explicit SheetPreview(QWidget* parent = nullptr);

    // The page as drawn small (may be null: a blank page) and its size in points.
    void setPage(QImage image, QSizeF pagePoints);
    // What each sheet holds, in page points.
    void setSheets(std::vector<QRectF> sheets);
    // The region printed (page points); nothing: the whole page.
    void setRegion(std::optional<QRectF> region);
    // Whether a drag on the page sets the region; `regionDragged` hears it (page points).
    void setRegionDragging(bool on, std::function<void(QRectF)> regionDragged = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where the page lies in the widget, and the scale from points to widget pixels.
    QRectF pageRect() const;
    QPointF toPage(QPointF widgetPoint) const;
    QRectF dragged() const;

    QImage image_;
    QSizeF pagePoints_;
    std::vector<QRectF> sheets_;
    std::optional<QRectF> region_;
    bool dragging_ = false;
    std::function<void(QRectF)> regionDragged_;
    std::optional<QPointF> dragFrom_, dragTo_;
};

} // namespace ui
