#pragma once
// A page picture of the PDF layer seen as a QImage, without copying its pixels: valid while the
// picture lives.
#include "pdf/page_source.h"

#include <QImage>

namespace viewer {

inline QImage imageOf(const pdf::PixelImage& image) {
    return QImage(image.pixels.get(), image.width, image.height, image.stride,
                  image.format == pdf::PixelFormat::Bgrx ? QImage::Format_RGB32
                                                         : QImage::Format_RGB888);
}

} // namespace viewer
