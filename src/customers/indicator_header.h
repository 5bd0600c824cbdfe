#pragma once
// The grid's indicator column: a narrow header on the left of the rows that marks the current
// record with an arrow, an I-beam while it is being edited and an asterisk while it is new.

#include <QHeaderView>

namespace marbete {

class IndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kWidth = 11;

    explicit IndicatorHeader(QWidget* parent);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace marbete
