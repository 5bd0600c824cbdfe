#pragma once
// `grid`: the search dialog's grid over `CustomerTable` (through CustomerGridModel). The grid's row
// cursor is the table's current record: every move of the grid asks the table to move (which
// saves a changed record), and every move of the table moves the cursor.
//
// Editing follows the dataset states: typing into a cell opens the cell editor and starts
// editing the record; the cell's text is taken into the record when the editor closes (Enter,
// another cell, the focus leaving the grid); the record is written when the cursor leaves it or
// the next search runs. Escape undoes the cell's typing, then abandons the record's change. A
// table that refuses changes says why at the first attempt (ChangeGate) and is not edited.
//
// Other programs change the file under the grid: a click acts on the customer its row showed, a
// key on the current customer, each found again first (CustomerTable::moveToShown,
// takeInFileChanges).

#include "customers/customer_grid_model.h"
#include "customers/delete_confirmation.h"
#include "customers/grid_keys.h"

#include <QPointer>
#include <QTableView>

#include <memory>
#include <optional>
#include <string>

namespace marbete {

class TextField;

class CustomerGrid : public QTableView {
    Q_OBJECT
public:
    CustomerGrid(CustomerGridModel& model, QWidget* parent);
    ~CustomerGrid() override;

    // Who answers "Delete record?"; the box by default. Not owned.
    void setDeleteConfirmation(DeleteConfirmation* confirmation);

    // Takes text still in the cell editor into the record and closes the editor; fails as the
    // field refuses the text, and the editor then stays open with it.
    void settleEditor();
    // After a search: the current record in the middle visible row where the table allows.
    void centreCurrentRow();

    // Works out where every row stands now rather than at the next paint, which over a million
    // rows is a pass over all of them.
    void placeRows();

    int visibleRowCount() const; // data rows that fit whole
    int topRow() const;
    bool isEditing() const { return editor_ != nullptr; }
    TextField* cellEditor() const { return editor_; }

    // A key of the grid, from the grid or from its cell editor; false when the grid does not
    // use it (so that the dialog sees it).
    bool handleKey(const QKeyEvent& key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void setUpLook();
    void setUpColumns();
    void followTable();
    void onFocusChanged(QWidget* old, QWidget* now);
    void leaveGrid();

    CustomerTable& table() const { return model_.table(); }
    int currentColumn() const;
    int rowCount() const { return model_.rowCount(); }
    std::optional<int> tableRow() const;

    // Moves that go through the table; each first takes the editor's text into the record and
    // stops (keeping the editor) when the field refuses it.
    void takeEditorText();
    bool closeEditorTakingText();
    void moveToRow(int row);
    bool moveToShownRow(int row);
    bool catchUpBeforeActing();
    bool mayChange();
    void moveBy(int rows);
    void movePage(int pages);
    void moveToColumn(int column);
    void downOrAppend();
    void nextCell();
    void previousCell();
    void insertRecord();
    void deleteRecord();
    void runCommand(GridCommand command);
    void enter();
    void escape();

    int lastVisibleRow() const;
    int visualColumn(int step) const;

    void openEditor();
    void startTyping(const QKeyEvent& key);
    void closeEditorDiscarding();
    void onEditorTextEdited();
    void refuseTypedText(const std::string& refusal);
    void onRowsAboutToBeReloaded();
    void onRowsReloaded();

    CustomerGridModel& model_;
    DeleteConfirmationBox box_;
    DeleteConfirmation* confirmation_ = &box_;
    QPointer<TextField> editor_;
    QString editorStartText_;
    QString editorStorableText_; // the cell's text before a character that cannot be stored
    bool refusalTold_ = false;   // such a character was refused since the cell opened
    QPersistentModelIndex editorIndex_;
    int column_ = 0; // the cursor's column, kept while the table has no rows
    // Where the current row stood among the visible ones before the rows were reloaded.
    std::optional<int> screenRowBeforeReload_;
};

} // namespace marbete
