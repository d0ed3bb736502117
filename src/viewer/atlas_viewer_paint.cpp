#include "viewer/atlas_viewer.h"

#include "viewer/qimage_view.h"

#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <cmath>

// The page on the canvas: the sheet, its sharp pictures, stand-ins where they are missing, the
// hits and the selection; repainted only where new pictures came while nothing else changed.

namespace viewer {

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

namespace {

// The pixels `place` covers whole: a pixel covered in part still shows what is beneath.
QRect wholePixelsOf(const QRectF& place) {
    return QRect(
        QPoint(static_cast<int>(std::ceil(place.left())), static_cast<int>(std::ceil(place.top()))),
        QPoint(static_cast<int>(std::floor(place.right())) - 1,
               static_cast<int>(std::floor(place.bottom())) - 1));
}

} // namespace

bool AtlasViewer::roughStandIns() const {
    return zoomSettling_ && zoomSettling_->isActive();
}

QRectF AtlasViewer::sheetOnCanvas() const {
    const double ratio = deviceRatio();
    const double scale = deviceScaleOf(view_, ratio); // device pixels per point
    return QRectF(pageCorner(),
                  QSizeF(view_.page.width * scale / ratio, view_.page.height * scale / ratio));
}

QRegion AtlasViewer::sheetsOnCanvas() {
    QRegion sheets;
    auto add = [&] {
        if (shown_.page != 0 && shown_.sizeKnown)
            sheets += wholePixelsOf(sheetOnCanvas());
    };
    if (!continuous_)
        add();
    else
        forEachStackedPage(true, add);
    return sheets;
}

void AtlasViewer::paint(QPainter& painter) {
    bool sharp = true;
    if (!continuous_)
        sharp = paintPage(painter);
    else
        forEachStackedPage(true, [&] { sharp = paintPage(painter) && sharp; });
    requestWorkOnceDrawn(); // the workers may have the processors once the window is drawn
    if (sharp) // once this frame is on the screen: putting it there takes a processor too
        QMetaObject::invokeMethod(
            context_.get(), [this] { tiles_->foregroundShown(); }, Qt::QueuedConnection);
    const auto page = overlay_ ? currentPageView() : std::nullopt;
    if (!page)
        return;
    // What a tool draws over the current page, given where a page point lies in the view.
    const Point origin = pageOrigin(*page);
    const double scale = pixelsPerPoint(*page);
    painter.save();
    overlay_(painter, [origin, scale](Point at) {
        return QPointF(origin.x + at.x * scale, origin.y + at.y * scale);
    });
    painter.restore();
}

bool AtlasViewer::paintPage(QPainter& painter) {
    if (shown_.page == 0 || !shown_.sizeKnown)
        return false;
    const double ratio = deviceRatio();
    const double scale = deviceScaleOf(view_, ratio); // device pixels per point
    const QPointF corner = pageCorner();
    const QRectF page = sheetOnCanvas();
    // A sheet lying on the desk: its shadow only where it shows, beside and below the sheet
    // (blending the whole sheet's size would cost the window's thread a millisecond a frame).
    const QColor shadow(0, 0, 0, 40);
    painter.fillRect(QRectF(page.right(), page.top() + 3, 3, page.height()), shadow);
    painter.fillRect(QRectF(page.left() + 3, page.bottom(), page.width() - 3, 3), shadow);

    // The sharp tiles there are; where one is missing, something at once: the tiles of the last
    // sharp zoom scaled, over the preview scaled. Scaling costs the window's thread, so only the
    // missing places are filled that way.
    const int currentKey = scaleKeyOf(scale);
    const auto sharp = sharpPieces();
    painted_ = {view_, shown_, standIn(), {}};
    QRegion sharpCover;
    for (const auto& [key, image] : sharp) {
        painted_.sharp.insert(key);
        sharpCover += wholePixelsOf(placeOnCanvas(key, scale));
    }
    const auto unsharp = unsharpParts(view_, ratio, sharp);
    QRegion missing; // where no sharp picture is, in the painter's pixels
    for (const pdf::PixelArea& area : unsharp)
        missing += QRectF(corner.x() + area.x / ratio, corner.y() + area.y / ratio,
                          area.width / ratio, area.height / ratio)
                       .toAlignedRect();
    // The last sharp scale's pictures where they are; the preview only where they are not, so
    // no pixel is scaled twice.
    std::vector<std::pair<QRectF, PageImage>> standIns;
    QRegion standInsCover;
    if (!missing.isEmpty() && lastSharpScaleKey_ != 0 && lastSharpScaleKey_ != currentKey) {
        const double tileScale = scaleOfKey(lastSharpScaleKey_);
        const double toTile = tileScale / scale;
        const pdf::PixelArea seen = visibleDeviceArea(view_, ratio);
        const pdf::PixelArea area{static_cast<int>(seen.x * toTile),
                                  static_cast<int>(seen.y * toTile),
                                  static_cast<int>(std::ceil(seen.width * toTile)) + 1,
                                  static_cast<int>(std::ceil(seen.height * toTile)) + 1};
        auto pictures = tilesCovering(shown_.generation, shown_.page, tileScale, area);
        for (const WorkKey& piece : lastSharpPieces_)
            if (piece.page == shown_.page && piece.scaleKey == lastSharpScaleKey_)
                pictures.push_back(piece);
        for (const WorkKey& picture : pictures) {
            const QRectF place = placeOnCanvas(picture, tileScale);
            if (!missing.intersects(place.toAlignedRect()))
                continue;
            if (auto image = cached(picture)) {
                standIns.emplace_back(place, std::move(image));
                standInsCover += wholePixelsOf(place);
            }
        }
    }
    // Paper as the colour mode shows it, where no picture is: the preview, when there is one,
    // covers all the page that neither a sharp picture nor the last scale's does.
    const auto preview = standIn();
    const bool darkPaper =
        colourMode_ == ColourMode::Inverted || colourMode_ == ColourMode::DarkPaper;
    const QRegion paper =
        preview ? QRegion() : QRegion(page.toAlignedRect()).subtracted(sharpCover + standInsCover);
    if (!paper.isEmpty()) {
        painter.save();
        painter.setClipRegion(paper);
        painter.fillRect(page, darkPaper ? Qt::black : Qt::white);
        painter.restore();
    }
    if (!missing.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !roughStandIns());
        const QRegion previewPart = missing.subtracted(standInsCover);
        if (preview && !previewPart.isEmpty()) {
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
    links_->paint(painter, shown_.generation, shown_.page, corner, scale / ratio);
    painted_.allSharp = unsharp.empty();
    return painted_.allSharp;
}

bool AtlasViewer::sharpOnScreen() const {
    return painted_.allSharp && painted_.view == view_ && painted_.shown == shown_;
}

} // namespace viewer
