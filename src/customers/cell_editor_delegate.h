#pragma once
// The grid's cell editor: a single-line field, no longer than a character field holds, that keeps
// a character code page 1252 lacks as typed, for the grid to refuse rather than store a "?". The
// keys that end or leave the editing (Enter, Escape, Tab, the vertical moves) are the grid's: the
// editor hands them to it instead of acting on them itself.

#include <QStyledItemDelegate>

namespace marbete {

class CustomerGrid;

class CellEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CellEditorDelegate(CustomerGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    CustomerGrid* grid_;
};

} // namespace marbete
