// Draws the program's icon as PNG files of the given sizes: the same shapes as
// resources/desktop/folivane.svg, which the desktop uses where it can scale.
// Usage: make_icons OUT-DIR SIZE...   (writes OUT-DIR/SIZExSIZE/folivane.png)
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT-DIR SIZE...\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 256.0, size / 256.0);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
        painter.fillPath(tile, QColor(0xf5, 0xa6, 0x23));
        painter.setPen(QPen(QColor(0xc7, 0x7d, 0x0a), 6));
        painter.drawPath(tile);
        const QColor ink(0x1f, 0x3a, 0x5f);
        painter.fillRect(QRectF(84, 56, 36, 144), ink);
        painter.fillRect(QRectF(84, 56, 100, 34), ink);
        painter.fillRect(QRectF(84, 112, 80, 30), ink);
        painter.end();
        const QString folder = QString("%1/%2x%2").arg(argv[1]).arg(size);
        QDir().mkpath(folder);
        if (!image.save(folder + "/folivane.png")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
