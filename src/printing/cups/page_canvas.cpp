/*
 * Draws a job's single page of text in printer dots and hands it back as PDF bytes. Opening checks
 * the settings, then fixes the resolution, page size, origin and clip that later drawing relies
 * on. What the painter draws passes through the writer and the buffer into one byte array, which
 * is complete only after the painter ends. Finishing therefore comes last, since no active painter
 * is left to draw with.
 */
#include "printing/cups/page_canvas.h"

#include "core/cp1252.h"
#include "printing/cups/pdf_media_box.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>

#include <algorithm>

namespace marbete {
namespace {

constexpr double kHundredthsOfMmPerInch = 2540.0;

QString fromCp1252(const std::string& text) {
    return QString::fromStdString(cp1252::toUtf8(text));
}

QColor qtColor(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

// Each member here holds a pointer to the one before it, so the declaration order in the class
// matters: the array must outlive the buffer, and the buffer the writer.
PageCanvas::PageCanvas(const DeviceSettings& settings)
    : settings_(settings), buffer_(&pdf_), writer_(&buffer_) {}

PageCanvas::~PageCanvas() {
    if (painter_.isActive()) {
        painter_.end();
    }
}

std::unique_ptr<PageCanvas> PageCanvas::open(const DeviceSettings& settings) {
    // Fonts need the GUI application; without it no page can be drawn.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return nullptr;
    }
    // drawText divides by the horizontal resolution, so a zero must not get past this point.
    if (settings.dotsPerInchX <= 0 || settings.dotsPerInchY <= 0 || settings.mediaWidth <= 0 ||
        settings.mediaHeight <= 0) {
        return nullptr;
    }
    std::unique_ptr<PageCanvas> canvas(new PageCanvas(settings));
    if (!canvas->begin()) {
        return nullptr;
    }
    return canvas;
}

bool PageCanvas::begin() {
    buffer_.open(QIODevice::WriteOnly);
    // One drawing unit is one vertical dot; across, positions are converted from the
    // horizontal resolution when the two differ.
    writer_.setResolution(settings_.dotsPerInchY);
    writer_.setCreator(QStringLiteral("Marbete"));
    writer_.setTitle(QString());
    const QPageSize media(QSizeF(settings_.mediaWidth / 100.0, settings_.mediaHeight / 100.0),
                          QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // The page itself has no margins, so the origin starts at the medium's corner and the
    // translation below adds the printer's margins just once.
    if (!writer_.setPageLayout(QPageLayout(media, QPageLayout::Portrait, QMarginsF()))) {
        return false;
    }
    if (!painter_.begin(&writer_)) {
        return false;
    }
    // Positions count from the printable area, and nothing shows outside it.
    const double dpi = settings_.dotsPerInchY;
    // A margin of 254 at 300 dots per inch gives 254 / 2540 * 300 = 30 dots.
    const double left = settings_.marginLeft / kHundredthsOfMmPerInch * dpi;
    const double top = settings_.marginTop / kHundredthsOfMmPerInch * dpi;
    const double width = (settings_.mediaWidth - settings_.marginLeft - settings_.marginRight) /
                         kHundredthsOfMmPerInch * dpi;
    const double height = (settings_.mediaHeight - settings_.marginTop - settings_.marginBottom) /
                          kHundredthsOfMmPerInch * dpi;
    painter_.translate(left, top);
    // Margins that together exceed the medium make the size negative; it is clamped to zero.
    painter_.setClipRect(QRectF(0, 0, std::max(0.0, width), std::max(0.0, height)));
    return true;
}

QFont PageCanvas::qtFont(const CanvasFont& font) const {
    QFont qfont(fromCp1252(font.name()));
    // Pixels equal vertical dots here: 8 points at 300 dots per inch become 33. Qt rejects a pixel
    // size of zero or less, hence the minimum of 1.
    qfont.setPixelSize(std::max(1, font.emHeightDots(settings_.dotsPerInchY)));
    const FontStyles style = font.style();
    qfont.setBold(style.bold);
    qfont.setItalic(style.italic);
    qfont.setUnderline(style.underline);
    qfont.setStrikeOut(style.strikeOut);
    return qfont;
}

void PageCanvas::drawText(int x, int y, const std::string& text, const CanvasFont& font) {
    if (text.empty()) {
        return;
    }
    const QString line = fromCp1252(text);
    const QFont qfont = qtFont(font);
    const QFontMetricsF metrics(qfont, &writer_);
    // With 600 dots per inch across and 300 down, x = 600 lands at unit 300, one inch either way.
    const double left = x * double(settings_.dotsPerInchY) / settings_.dotsPerInchX;
    const QRectF cell(left, y, metrics.horizontalAdvance(line),
                      metrics.ascent() + metrics.descent());
    painter_.fillRect(cell, Qt::white);
    painter_.setFont(qfont);
    painter_.setPen(qtColor(font.color()));
    // Qt places text by its baseline, so the ascent is added to keep y at the cell's top.
    painter_.drawText(QPointF(left, y + metrics.ascent()), line);
}

std::string PageCanvas::finish() {
    if (painter_.isActive()) {
        // Ending the painter writes the rest of the document, so it must precede the copy out of
        // the array.
        painter_.end();
    }
    buffer_.close();
    std::string pdf = pdf_.toStdString();
    constexpr double kPointsPerInch = 72.0;
    setExactMediaBox(pdf, settings_.mediaWidth / kHundredthsOfMmPerInch * kPointsPerInch,
                     settings_.mediaHeight / kHundredthsOfMmPerInch * kPointsPerInch);
    return pdf;
}

} // namespace marbete
