#include "customers/customer_grid.h"

#include "controls/failure_report.h"
#include "controls/qt_text.h"
#include "controls/text_field.h"
#include "core/error.h"
#include "customers/cell_editor_delegate.h"
#include "customers/found_row_placement.h"
#include "customers/grid_keys.h"
#include "customers/indicator_header.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace marbete {
namespace {

// Runs one step of a grid command; a failure is reported and ends the command.
bool succeeds(const std::function<void()>& step) {
    bool succeeded = false;
    runHandler([&] {
        step();
        succeeded = true;
    });
    return succeeded;
}

Qt::KeyboardModifiers modifiers(const QKeyEvent& key) {
    return key.modifiers() & ~Qt::KeypadModifier;
}

bool isTypedCharacter(const QKeyEvent& key) {
    if (key.text().isEmpty() || !key.text().at(0).isPrint()) {
        return false;
    }
    return (modifiers(key) & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

bool isPending(CustomerTable::State state) {
    return state == CustomerTable::State::Edit || state == CustomerTable::State::Insert;
}

} // namespace

CustomerGrid::CustomerGrid(CustomerGridModel& model, QWidget* parent)
    : QTableView(parent), model_(model) {
    setUpLook();
    setModel(&model_);
    setItemDelegate(new CellEditorDelegate(this, [this](const QKeyEvent& key) { handleKey(key); }));
    setUpColumns();
    followTable();
    connect(&model_, &CustomerGridModel::currentRecordChanged, this, &CustomerGrid::followTable);
    // After a reload of the rows (a new or deleted record) the cursor is set again.
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this,
            &CustomerGrid::onRowsAboutToBeReloaded);
    connect(&model_, &QAbstractItemModel::modelReset, this, &CustomerGrid::onRowsReloaded);
    connect(qApp, &QApplication::focusChanged, this, &CustomerGrid::onFocusChanged);
}

CustomerGrid::~CustomerGrid() {
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void CustomerGrid::setUpLook() {
    setVerticalHeader(new IndicatorHeader(this));
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setTabKeyNavigation(true);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    setShowGrid(true);

    const int rowHeight = fontMetrics().height() + 4;
    QHeaderView* rows = verticalHeader();
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->viewport()->installEventFilter(this);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setMinimumSectionSize(4);
    titles->setFixedHeight(rowHeight);
}

void CustomerGrid::setUpColumns() {
    const QFontMetrics metrics(font());
    for (int c = 0; c < model_.columnCount(); ++c) {
        const GridColumn& column = model_.column(c);
        horizontalHeader()->resizeSection(
            c, gridColumnWidth(metrics, column.displayWidth, column.title));
    }
}

void CustomerGrid::setDeleteConfirmation(DeleteConfirmation* confirmation) {
    confirmation_ = confirmation ? confirmation : &box_;
}

std::optional<int> CustomerGrid::tableRow() const {
    if (const auto row = table().currentRow()) {
        return static_cast<int>(*row);
    }
    return std::nullopt;
}

int CustomerGrid::currentColumn() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : column_;
}

// The header keeps each row's position and works them all out again at its first use after rows
// were added.
void CustomerGrid::placeRows() {
    verticalHeader()->sectionPosition(0);
}

int CustomerGrid::visibleRowCount() const {
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight);
}

int CustomerGrid::topRow() const {
    return verticalScrollBar()->value();
}

int CustomerGrid::lastVisibleRow() const {
    return std::min(topRow() + visibleRowCount(), rowCount()) - 1;
}

// The logical column `step` visual places from the cursor's, kept within the columns.
int CustomerGrid::visualColumn(int step) const {
    const QHeaderView* titles = horizontalHeader();
    const int visual = std::clamp(titles->visualIndex(currentColumn()) + step, 0,
                                  std::max(0, model_.columnCount() - 1));
    return titles->logicalIndex(visual);
}

// The cursor follows the table's current record, scrolling only as far as needed to show it.
void CustomerGrid::followTable() {
    const auto row = tableRow();
    if (!row) {
        selectionModel()->clear();
        viewport()->update();
        return;
    }
    const QModelIndex index = model_.index(*row, currentColumn());
    if (index != currentIndex()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    column_ = index.column();
    scrollTo(index);
}

void CustomerGrid::centreCurrentRow() {
    const auto row = tableRow();
    if (!row) {
        return;
    }
    executeDelayedItemsLayout();
    const auto top = topRowShowingFound(static_cast<std::size_t>(*row),
                                        static_cast<std::size_t>(visibleRowCount()),
                                        static_cast<std::size_t>(rowCount()));
    verticalScrollBar()->setValue(static_cast<int>(top));
}

// --- the cell editor

void CustomerGrid::openEditor() {
    const auto row = tableRow();
    if (editor_ || !row || !model_.isEditable(currentColumn()) || !mayChange()) {
        return;
    }
    const QModelIndex index = model_.index(*row, currentColumn());
    scrollTo(index);
    edit(index);
    editor_ = qobject_cast<TextField*>(indexWidget(index));
    if (!editor_) {
        return;
    }
    editorIndex_ = index;
    editorStartText_ = editor_->text();
    editorStorableText_ = editorStartText_;
    refusalTold_ = false;
    connect(editor_, &QLineEdit::textEdited, this, &CustomerGrid::onEditorTextEdited);
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->selectAll();
}

// Typing starts editing the record at once, as its mark shows; in a table without records it
// starts a new one. A character the table cannot store starts nothing: the cell opens as F2
// opens it, without the character, and says why.
void CustomerGrid::startTyping(const QKeyEvent& key) {
    if (!model_.isEditable(currentColumn()) || !mayChange()) {
        return;
    }
    if (const auto refusal = model_.typedTextRefusal(currentColumn(), key.text())) {
        openEditor();
        refuseTypedText(*refusal);
        return;
    }
    if (!succeeds([this] { table().edit(); })) {
        return;
    }
    openEditor();
    if (!editor_) {
        return;
    }
    editor_->selectAll();
    QKeyEvent typed(QEvent::KeyPress, key.key(), key.modifiers(), key.text());
    QApplication::sendEvent(editor_, &typed);
}

// What the operator types, pastes or composes is looked at before it changes anything: a
// character the table cannot store is taken out of the cell at once (the box says why, once per
// opening of the cell), so that it is never shown, pending or written.
//
// The first letter typed into a cell opened with F2 starts editing its customer, found again
// first: when another program packed or replaced the file meanwhile, the rows are taken in, which
// closes the editor, and the typing goes on in the customer's cell where it now stands.
void CustomerGrid::onEditorTextEdited() {
    if (!editor_) {
        return;
    }
    if (const auto refusal = model_.typedTextRefusal(editorIndex_.column(), editor_->text())) {
        const int cursor = editor_->cursorPosition() -
                           static_cast<int>(editor_->text().size() - editorStorableText_.size());
        editor_->setText(editorStorableText_);
        editor_->setCursorPosition(std::max(0, cursor));
        refuseTypedText(*refusal);
        return;
    }
    editorStorableText_ = editor_->text();
    if (table().state() != CustomerTable::State::Browse) {
        return;
    }
    const QString typed = editor_->text();
    if (!succeeds([this] { table().edit(); })) {
        closeEditorDiscarding();
        return;
    }
    if (!editor_) {
        openEditor();
        if (editor_) {
            editor_->setText(typed);
        }
    }
}

void CustomerGrid::refuseTypedText(const std::string& refusal) {
    if (refusalTold_) {
        return;
    }
    refusalTold_ = true;
    runHandler([&] { throw EDBEngineError(refusal); });
}

// Reloading the rows takes the cell editor away; it holds nothing typed then, since the rows are
// not reloaded under a change being typed. The current customer keeps its place on the screen:
// when rows before it come or go (another program's pack, a deletion), the rows scroll with it
// rather than leave a neighbour where the operator is about to click.
void CustomerGrid::onRowsAboutToBeReloaded() {
    if (editor_) {
        closeEditor(editor_, QAbstractItemDelegate::NoHint);
    }
    const QModelIndex current = currentIndex();
    screenRowBeforeReload_.reset();
    if (current.isValid() && current.row() >= topRow() && current.row() <= lastVisibleRow()) {
        screenRowBeforeReload_ = current.row() - topRow();
    }
}

void CustomerGrid::onRowsReloaded() {
    followTable();
    const auto row = tableRow();
    if (row && screenRowBeforeReload_) {
        executeDelayedItemsLayout();
        verticalScrollBar()->setValue(std::max(0, *row - *screenRowBeforeReload_));
    }
    screenRowBeforeReload_.reset();
}

bool CustomerGrid::mayChange() {
    bool allowed = false;
    runHandler([&] { allowed = model_.changeGate().allows(); });
    return allowed;
}

void CustomerGrid::takeEditorText() {
    if (!editor_ || !editorIndex_.isValid()) {
        return;
    }
    const QString text = editor_->text();
    if (text == editorStartText_) {
        return;
    }
    model_.setCellText(editorIndex_.row(), editorIndex_.column(), text);
    editorStartText_ = text;
}

bool CustomerGrid::closeEditorTakingText() {
    if (!editor_) {
        return true;
    }
    if (!succeeds([this] { takeEditorText(); })) {
        return false;
    }
    if (editor_) {
        closeEditor(editor_, QAbstractItemDelegate::NoHint);
    }
    return true;
}

void CustomerGrid::settleEditor() {
    takeEditorText();
    if (editor_) {
        closeEditor(editor_, QAbstractItemDelegate::NoHint);
    }
}

void CustomerGrid::closeEditorDiscarding() {
    if (editor_) {
        closeEditor(editor_, QAbstractItemDelegate::NoHint);
    }
}

// Qt's own paths (a current cell changed from outside) take the text in as the grid does:
// only a text that differs from the cell's.
void CustomerGrid::commitData(QWidget* editor) {
    if (editor == editor_) {
        runHandler([this] { takeEditorText(); });
        return;
    }
    QTableView::commitData(editor);
}

void CustomerGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor == editor_) {
        editor_ = nullptr;
        editorIndex_ = QPersistentModelIndex();
    }
    QTableView::closeEditor(editor, hint);
}

// --- moves

void CustomerGrid::moveToRow(int row) {
    if (!closeEditorTakingText() || rowCount() == 0) {
        return;
    }
    const int target = std::clamp(row, 0, rowCount() - 1);
    runHandler([&] { table().moveTo(static_cast<std::size_t>(target)); });
    followTable();
}

// A click names the customer its row showed, wherever another program's pack has put it since.
bool CustomerGrid::moveToShownRow(int row) {
    if (!closeEditorTakingText() || rowCount() == 0) {
        return false;
    }
    const bool moved =
        succeeds([&] { table().moveToShown(static_cast<std::size_t>(std::max(row, 0))); });
    followTable();
    return moved;
}

// A key acts on the current customer as the operator saw it: what other programs appended,
// packed or replaced is taken in first, and a customer they took away stops the key with a box.
// A change being typed is left alone: its record is confirmed when it is written.
bool CustomerGrid::catchUpBeforeActing() {
    if (isPending(table().state())) {
        return true;
    }
    return succeeds([this] { table().takeInFileChanges(CustomerTable::Tell::WhenGone); });
}

void CustomerGrid::moveBy(int rows) {
    if (const auto row = tableRow()) {
        moveToRow(*row + rows);
    }
}

// A page move keeps the cursor where it stands among the visible rows.
void CustomerGrid::movePage(int pages) {
    const auto before = tableRow();
    if (!before) {
        return;
    }
    const int top = topRow();
    moveBy(pages * visibleRowCount());
    if (const auto after = tableRow()) {
        verticalScrollBar()->setValue(top + (*after - *before));
    }
}

void CustomerGrid::moveToColumn(int column) {
    if (!closeEditorTakingText()) {
        return;
    }
    column_ = column;
    if (const auto row = tableRow()) {
        const QModelIndex index = model_.index(*row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    }
}

// Down past the last record appends a new one, unless the last record is itself a new one that
// nothing was typed into. A table that refuses changes gets no record it could not keep.
void CustomerGrid::downOrAppend() {
    const auto row = tableRow();
    if (row && *row + 1 < rowCount()) {
        moveToRow(*row + 1);
        return;
    }
    if (!closeEditorTakingText()) {
        return;
    }
    if (table().state() == CustomerTable::State::Insert && !table().isModified()) {
        return;
    }
    if (!mayChange()) {
        return;
    }
    runHandler([this] { table().append(); });
    followTable();
}

void CustomerGrid::nextCell() {
    const int visual = horizontalHeader()->visualIndex(currentColumn());
    if (visual + 1 < model_.columnCount()) {
        moveToColumn(visualColumn(1));
        return;
    }
    const auto before = tableRow();
    const CustomerTable::State stateBefore = table().state();
    downOrAppend();
    if (tableRow() != before || table().state() != stateBefore) {
        moveToColumn(horizontalHeader()->logicalIndex(0));
    }
}

void CustomerGrid::previousCell() {
    const int visual = horizontalHeader()->visualIndex(currentColumn());
    if (visual > 0) {
        moveToColumn(visualColumn(-1));
        return;
    }
    const auto before = tableRow();
    if (!before || *before == 0) {
        return;
    }
    moveToRow(*before - 1);
    if (tableRow() != before) {
        moveToColumn(horizontalHeader()->logicalIndex(model_.columnCount() - 1));
    }
}

// --- record commands

void CustomerGrid::insertRecord() {
    if (!mayChange() || !closeEditorTakingText()) {
        return;
    }
    runHandler([this] { table().insert(); });
    followTable();
}

void CustomerGrid::deleteRecord() {
    if (rowCount() == 0 || !mayChange() || !confirmation_->confirmDelete(window())) {
        return;
    }
    closeEditorDiscarding();
    runHandler([this] { table().deleteRecord(); });
    followTable();
}

void CustomerGrid::enter() {
    if (editor_) {
        closeEditorTakingText();
    } else {
        openEditor();
    }
}

// The first Escape undoes what was typed into the open cell; the next abandons the record's
// change (a new record disappears).
void CustomerGrid::escape() {
    if (editor_) {
        const bool typed = editor_->text() != editorStartText_;
        closeEditorDiscarding();
        if (typed) {
            return;
        }
    }
    if (isPending(table().state())) {
        table().cancel();
    }
    followTable();
}

// --- focus

void CustomerGrid::onFocusChanged(QWidget* old, QWidget* now) {
    const auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    // Another window taking the focus (a message box) is no leaving of the grid.
    if (inside(old) && !inside(now) && now && now->window() == window()) {
        leaveGrid();
    }
}

// Leaving the grid takes the cell's text into the record, and drops a new record that nothing
// was typed into.
void CustomerGrid::leaveGrid() {
    if (!closeEditorTakingText()) {
        return;
    }
    if (table().state() == CustomerTable::State::Insert && !table().isModified()) {
        table().cancel();
    }
}

// --- keys and mouse

void CustomerGrid::runCommand(GridCommand command) {
    switch (command) {
    case GridCommand::Escape:
        escape();
        break;
    case GridCommand::Enter:
        enter();
        break;
    case GridCommand::OpenEditor:
        openEditor();
        break;
    case GridCommand::InsertRecord:
        insertRecord();
        break;
    case GridCommand::DeleteRecord:
        deleteRecord();
        break;
    case GridCommand::Up:
        moveBy(-1);
        break;
    case GridCommand::Down:
        downOrAppend();
        break;
    case GridCommand::PageUp:
        movePage(-1);
        break;
    case GridCommand::PageDown:
        movePage(1);
        break;
    case GridCommand::TopVisibleRow:
        moveToRow(topRow());
        break;
    case GridCommand::LastVisibleRow:
        moveToRow(lastVisibleRow());
        break;
    case GridCommand::FirstRow:
        moveToRow(0);
        break;
    case GridCommand::LastRow:
        moveToRow(rowCount() - 1);
        break;
    case GridCommand::FirstColumn:
        moveToColumn(horizontalHeader()->logicalIndex(0));
        break;
    case GridCommand::LastColumn:
        moveToColumn(horizontalHeader()->logicalIndex(model_.columnCount() - 1));
        break;
    case GridCommand::ColumnLeft:
        moveToColumn(visualColumn(-1));
        break;
    case GridCommand::ColumnRight:
        moveToColumn(visualColumn(1));
        break;
    case GridCommand::NextCell:
        nextCell();
        break;
    case GridCommand::PreviousCell:
        previousCell();
        break;
    }
}

bool CustomerGrid::handleKey(const QKeyEvent& key) {
    const std::optional<GridCommand> command =
        gridCommandFor(key.key(), key.modifiers(), editor_ != nullptr);
    const bool typing = !command && !editor_ && isTypedCharacter(key);
    if (!command && !typing) {
        return false;
    }
    if (catchUpBeforeActing()) {
        if (command) {
            runCommand(*command);
        } else {
            startTyping(key);
        }
    }
    return true;
}

void CustomerGrid::keyPressEvent(QKeyEvent* event) {
    if (handleKey(*event)) {
        event->accept();
    } else {
        event->ignore();
    }
}

void CustomerGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        return;
    }
    if (moveToShownRow(index.row())) {
        moveToColumn(index.column());
    }
}

// Dragging over the rows selects nothing: the cursor is the table's current record.
void CustomerGrid::mouseMoveEvent(QMouseEvent*) {}
void CustomerGrid::mouseReleaseEvent(QMouseEvent*) {}

void CustomerGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() == tableRow()) {
        openEditor();
    }
}

// A click on the indicator column makes that row's record current.
bool CustomerGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == verticalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int row = verticalHeader()->logicalIndexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && row >= 0) {
            setFocus(Qt::MouseFocusReason);
            moveToShownRow(row);
        }
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace marbete
