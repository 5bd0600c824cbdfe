#include "customers/cell_editor_delegate.h"

#include "controls/text_field.h"
#include "customers/customer_grid_model.h"
#include "customers/grid_keys.h"

#include <QKeyEvent>

namespace marbete {

CellEditorDelegate::CellEditorDelegate(QObject* parent,
                                       std::function<void(const QKeyEvent&)> gridKey)
    : QStyledItemDelegate(parent), gridKey_(std::move(gridKey)) {}

QWidget* CellEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    auto* editor = new TextField(parent);
    editor->setFrame(false);
    // What is typed is what is stored, or refused when the table cannot store it.
    editor->setKeepsCharactersWithout1252Form(true);
    const int maxLength = index.data(CustomerGridModel::kMaxLengthRole).toInt();
    if (maxLength > 0) {
        editor->setMaxLength(maxLength);
    }
    editor->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
    return editor;
}

void CellEditorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* field = qobject_cast<TextField*>(editor)) {
        field->setText(index.data(Qt::EditRole).toString());
    }
}

void CellEditorDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    if (auto* field = qobject_cast<TextField*>(editor)) {
        model->setData(index, field->text(), Qt::EditRole);
    }
}

// Everything else (focus changes included) is left to the editor and the grid: the grid decides
// when typed text is taken into the record.
bool CellEditorDelegate::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (!gridCommandFor(key->key(), key->modifiers(), true)) {
        return false;
    }
    gridKey_(*key);
    return true;
}

} // namespace marbete
