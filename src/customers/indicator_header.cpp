#include "customers/indicator_header.h"

#include "customers/customer_grid_model.h"

#include <QPainter>
#include <QPolygon>

namespace marbete {
namespace {

void drawArrow(QPainter& painter, QPoint centre) {
    const QPolygon triangle(
        {centre + QPoint(-2, -4), centre + QPoint(2, 0), centre + QPoint(-2, 4)});
    painter.setBrush(Qt::black);
    painter.drawPolygon(triangle);
}

void drawIBeam(QPainter& painter, QPoint centre) {
    painter.drawLine(centre + QPoint(0, -4), centre + QPoint(0, 4));
    painter.drawLine(centre + QPoint(-2, -5), centre + QPoint(-1, -5));
    painter.drawLine(centre + QPoint(1, -5), centre + QPoint(2, -5));
    painter.drawLine(centre + QPoint(-2, 5), centre + QPoint(-1, 5));
    painter.drawLine(centre + QPoint(1, 5), centre + QPoint(2, 5));
}

void drawAsterisk(QPainter& painter, QPoint centre) {
    painter.drawLine(centre + QPoint(0, -3), centre + QPoint(0, 3));
    painter.drawLine(centre + QPoint(-3, -2), centre + QPoint(3, 2));
    painter.drawLine(centre + QPoint(-3, 2), centre + QPoint(3, -2));
}

} // namespace

IndicatorHeader::IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setFixedWidth(kWidth);
}

void IndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The style may leave a clip to the (here empty) title area behind.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!model()) {
        return;
    }
    const auto mark = static_cast<RowIndicator>(
        model()->headerData(logicalIndex, Qt::Vertical, CustomerGridModel::kIndicatorRole).toInt());
    if (mark == RowIndicator::None) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(Qt::black, 1));
    const QPoint centre = rect.center();
    if (mark == RowIndicator::Current) {
        drawArrow(*painter, centre);
    } else if (mark == RowIndicator::Editing) {
        drawIBeam(*painter, centre);
    } else {
        drawAsterisk(*painter, centre);
    }
    painter->restore();
}

} // namespace marbete
