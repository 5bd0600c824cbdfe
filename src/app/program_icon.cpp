#include "app/program_icon.h"

#include "core/error.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

namespace marbete {
namespace {

constexpr int kMainIconSize = 32;

const QColor black(0, 0, 0);
const QColor maroon(128, 0, 0);
const QColor navy(0, 0, 128);
const QColor teal(0, 128, 128);
const QColor grey(128, 128, 128);
const QColor silver(192, 192, 192);
const QColor white(255, 255, 255);

// One pixel wide at 32 x 32 and wider in larger drawings; never thinner than a pixel.
QPen outlinePen(const QPainter& painter, const QColor& colour) {
    QPen pen(colour, 1.0);
    pen.setCosmetic(painter.transform().m11() < 1.0);
    return pen;
}

// The tag, in the icon's own 32 x 32 grid: a card whose left end comes to a point.
QPolygonF tagOutline() {
    return QPolygonF(
        {{11.5, 4.5}, {28.5, 4.5}, {28.5, 26.5}, {11.5, 26.5}, {3.5, 18.5}, {3.5, 12.5}});
}

void drawString(QPainter& painter) {
    QPainterPath string({7.5, 15.5});
    string.cubicTo({3.5, 12.5}, {0.5, 8.5}, {2.5, 0.5});
    painter.setPen(outlinePen(painter, maroon));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(string);
}

void drawTag(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey);
    painter.drawPolygon(tagOutline().translated(1, 1)); // shadow
    painter.setPen(outlinePen(painter, black));
    painter.setBrush(white);
    painter.drawPolygon(tagOutline());
    // The eyelet, in the program's teal.
    painter.setBrush(teal);
    painter.drawEllipse(QRectF(5.5, 13.5, 4, 4));
    painter.setPen(outlinePen(painter, silver));
    painter.drawLine(QPointF(12.5, 7.5), QPointF(12.5, 23.5));
}

void drawTextLines(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(navy);
    painter.drawRect(QRectF(15, 7, 11, 2)); // the name line, bold
    const struct { double y, length; } lines[] = {{11, 12}, {14, 9}, {17, 12}, {20, 7}, {23, 10}};
    painter.setBrush(black);
    for (const auto& line : lines) {
        painter.drawRect(QRectF(15, line.y, line.length, 1));
    }
}

void drawInGrid(QPainter& painter) {
    drawTag(painter);
    drawString(painter);
    drawTextLines(painter);
}

QImage drawAt(int size, bool smooth) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.scale(size / double(kMainIconSize), size / double(kMainIconSize));
    drawInGrid(painter);
    return image;
}

QRgb nearestPaletteColour(QRgb colour) {
    const auto& palette = sixteenColourPalette();
    QRgb best = palette.front();
    int bestDistance = INT_MAX;
    for (QRgb candidate : palette) {
        const int dr = qRed(candidate) - qRed(colour), dg = qGreen(candidate) - qGreen(colour),
                  db = qBlue(candidate) - qBlue(colour);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// Sixteen colours and a transparent entry, pixel by pixel: the drawing already uses only
// palette colours, so nothing is dithered.
QImage toSixteenColours(const QImage& drawing) {
    QVector<QRgb> table = sixteenColourPalette();
    const int transparent = table.size();
    table.append(qRgba(0, 0, 0, 0));
    QImage indexed(drawing.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < drawing.height(); ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const QRgb pixel = drawing.pixel(x, y);
            indexed.setPixel(x, y,
                             qAlpha(pixel) < 128 ? transparent
                                                 : table.indexOf(nearestPaletteColour(pixel)));
        }
    }
    return indexed;
}

} // namespace

const QVector<QRgb>& sixteenColourPalette() {
    static const QVector<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    return palette;
}

QImage drawProgramIcon(int size) {
    if (size <= kMainIconSize) {
        return toSixteenColours(drawAt(size, false)).convertToFormat(QImage::Format_ARGB32);
    }
    return drawAt(size, true);
}

QImage mainIcon() {
    return toSixteenColours(drawAt(kMainIconSize, false));
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        icon.addPixmap(QPixmap::fromImage(drawProgramIcon(size)));
    }
    return icon;
}

void exportProgramIcon(const QString& directory, int size) {
    if (size <= 0) {
        throw EConvertError("'" + std::to_string(size) + "' is not a valid icon size");
    }
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(directory).arg(size);
    const QString file = folder + QStringLiteral("/marbete.png");
    if (!QDir().mkpath(folder) || !drawProgramIcon(size).save(file, "PNG")) {
        throw EOSError("Cannot write the program icon to " + file.toStdString());
    }
}

} // namespace marbete
