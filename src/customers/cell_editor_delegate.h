#pragma once
// The grid's cell editor: a single-line field, no longer than a character field holds, that keeps
// a character code page 1252 lacks as typed, for the grid to refuse rather than store a "?". The
// keys that end or leave the editing (Enter, Escape, Tab, the vertical moves) are the grid's: the
// editor hands them to it (grid_keys.h says which) instead of acting on them itself.

#include <QStyledItemDelegate>

#include <functional>

class QKeyEvent;

namespace marbete {

class CellEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `gridKey` takes a key that is the grid's while a cell is edited.
    CellEditorDelegate(QObject* parent, std::function<void(const QKeyEvent&)> gridKey);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    std::function<void(const QKeyEvent&)> gridKey_;
};

} // namespace marbete
