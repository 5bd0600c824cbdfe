/*
 * Serves a Qt view from a `CustomerTable`: the view pulls each cell through data(), and the
 * table's observer callbacks come back out as model signals. Bounds are checked against `rows_`,
 * the count last announced to the views, so it may change only together with a reset or insert
 * announcement. Typed text travels from setData() through setCellText() into the table's current
 * record. Work that must not happen inside a view's read, such as reporting a failure or
 * recounting rows, is queued with a zero timer and runs from the event loop.
 */
#include "customers/customer_grid_model.h"

#include "controls/failure_report.h"
#include "controls/qt_text.h"
#include "core/error.h"
#include "core/format_settings.h"
#include "customers/cell_text.h"

#include <QTimer>

namespace marbete {

CustomerGridModel::CustomerGridModel(CustomerTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(customerGridColumns(table)),
      rows_(table_.isOpen() ? static_cast<int>(table_.rowCount()) : 0) {
    // No signal is needed for these starting values, since no view can be attached during
    // construction. With no current row the mark stays at -1.
    if (table_.currentRow()) {
        markedRow_ = static_cast<int>(*table_.currentRow());
    }
    watchTable();
}

CustomerGridModel::~CustomerGridModel() {
    // The callbacks capture `this`, so they must be gone before the model is. The table is held by
    // reference and has to outlive the model.
    table_.setObserver({});
}

void CustomerGridModel::watchTable() {
    CustomerTable::Observer observer;
    observer.rowsChanged = [this] { reload(); };
    observer.rowsAdded = [this] { addRows(); };
    observer.rowChanged = [this](std::size_t row) { refreshRow(row); };
    observer.valuesMayHaveChanged = [this] { refreshValues(); };
    observer.currentChanged = [this] {
        // The marks are brought up to date before the signal goes out, so a slot connected to it
        // already finds `markedRow_` matching the table.
        refreshIndicators();
        emit currentRecordChanged();
    };
    table_.setObserver(std::move(observer));
}

// The table tells after the fact that its rows moved (a new record, a deletion, a record saved
// at the end of the file); the view then asks for everything it shows again.
void CustomerGridModel::reload() {
    beginResetModel();
    columns_ = customerGridColumns(table_);
    rows_ = table_.isOpen() ? static_cast<int>(table_.rowCount()) : 0;
    readFailureReported_ = false;
    endResetModel();
    // No header signal is needed for the new mark, because the reset already makes the views ask
    // for the headers again.
    markedRow_ = table_.currentRow() ? static_cast<int>(*table_.currentRow()) : -1;
}

void CustomerGridModel::addRows() {
    const int now = static_cast<int>(table_.rowCount());
    // An insert announcement needs at least one new row: with 500 known and 500 counted it would
    // run from 500 to 499. An equal or smaller count therefore becomes a full reset.
    if (now <= rows_) {
        reload();
        return;
    }
    // The last row is inclusive: growing from 1000 to 1500 rows announces 1000 to 1499. `rows_`
    // must change between the begin and end calls, as Qt requires.
    beginInsertRows({}, rows_, now - 1);
    rows_ = now;
    endInsertRows();
}

// Only the rows whose mark changed: the header would otherwise look at every row of the table.
void CustomerGridModel::refreshIndicators() {
    const int rows = rowCount();
    const int now = table_.currentRow() ? static_cast<int>(*table_.currentRow()) : -1;
    // Moving from row 4 to row 7 refreshes headers 4 and 7. When only the editing state changed,
    // both entries are the same row, which still has to be redrawn. The bounds test drops -1 and
    // an old mark beyond the present rows.
    for (int row : {markedRow_, now}) {
        if (row >= 0 && row < rows) {
            emit headerDataChanged(Qt::Vertical, row, row);
        }
    }
    markedRow_ = now;
}

void CustomerGridModel::refreshRow(std::size_t row) {
    const int r = static_cast<int>(row);
    // The table may report a row the views have not been told of yet; it is read when it is first
    // shown.
    if (r >= rowCount()) {
        return;
    }
    emit dataChanged(index(r, 0), index(r, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

// Every row: the view reads again only the cells it shows.
void CustomerGridModel::refreshValues() {
    if (rowCount() == 0 || columnCount() == 0) {
        return;
    }
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                     {Qt::DisplayRole, Qt::EditRole});
}

const GridColumn& CustomerGridModel::column(int column) const {
    return columns_.at(static_cast<std::size_t>(column));
}

bool CustomerGridModel::isEditable(int c) const {
    const GridColumn& col = column(c);
    return col.field && isEditableInGrid(table_.fields()[*col.field]);
}

std::string CustomerGridModel::cellText(int row, int c) const {
    const GridColumn& col = column(c);
    if (!col.field) {
        return {};
    }
    return marbete::cellText(table_.valueAt(static_cast<std::size_t>(row), *col.field),
                             currentFormatSettings());
}

void CustomerGridModel::setCellText(int row, int c, const std::string& text) {
    const GridColumn& col = column(c);
    if (!col.field) {
        return;
    }
    const dbase::Field& field = table_.fields()[*col.field];
    // Converted before the move, so that a refused text throws while the table still stands on its
    // old record. The move must then precede setFieldValue(), which takes no row and acts on the
    // current record.
    const FieldValue value = cellTextToValue(field, text, currentFormatSettings());
    table_.moveToShown(static_cast<std::size_t>(row));
    table_.setFieldValue(*col.field, value);
}

// A "?" in place of a character that was typed would be a change nobody made.
void CustomerGridModel::setCellText(int row, int c, const QString& text) {
    const GridColumn& col = column(c);
    if (!col.field) {
        return;
    }
    const auto exact = fromQStringExactly(text);
    if (!exact) {
        throw EDBEngineError(table_.unstorableTextRefusal(*col.field));
    }
    setCellText(row, c, *exact);
}

std::optional<std::string> CustomerGridModel::typedTextRefusal(int c, const QString& text) const {
    const GridColumn& col = column(c);
    if (!col.field) {
        return std::nullopt;
    }
    const auto exact = fromQStringExactly(text);
    // Two separate hurdles: the text must convert without loss, and the table must accept the
    // converted text. Neither test moves the table or starts an edit, so this can run while the
    // user is typing.
    if (exact && table_.canStoreText(*exact)) {
        return std::nullopt;
    }
    return table_.unstorableTextRefusal(*col.field);
}

RowIndicator CustomerGridModel::indicatorAt(int row) const {
    // An empty current row compares unequal to every number, so without a current record no row
    // gets a mark.
    if (table_.currentRow() != static_cast<std::size_t>(row)) {
        return RowIndicator::None;
    }
    switch (table_.state()) {
    case CustomerTable::State::Edit:
        return RowIndicator::Editing;
    case CustomerTable::State::Insert:
        return RowIndicator::Inserting;
    default:
        return RowIndicator::Current;
    }
}

int CustomerGridModel::rowCount(const QModelIndex& parent) const {
    // A flat table: cells have no children, so a valid parent has zero rows and columns.
    return parent.isValid() ? 0 : rows_;
}

int CustomerGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant CustomerGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    const GridColumn& col = column(index.column());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // Qt calls this while painting and exceptions must not pass through its code, so a failed
        // read yields an empty cell and a queued report.
        try {
            QVariant text = toQString(cellText(index.row(), index.column()));
            readFailureReported_ = false;
            // Checked after success and failure alike, since either read may be the one that
            // noticed the file had changed.
            takeInMovedRecordsLater();
            return text;
        } catch (...) {
            reportReadFailure(std::current_exception());
            takeInMovedRecordsLater();
            return {};
        }
    }
    if (!col.field) {
        return {};
    }
    const dbase::Field& field = table_.fields()[*col.field];
    if (role == Qt::TextAlignmentRole) {
        const bool number = field.numberKind() != dbase::NumberKind::NotNumeric;
        return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    if (role == kMaxLengthRole) {
        return field.isCharacter() ? field.length : 0;
    }
    return {};
}

QVariant CustomerGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return column(section).title;
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return {};
    }
    // The vertical header answers this role only, so a header asking for display text gets nothing
    // and shows no row numbers.
    if (role == kIndicatorRole) {
        return static_cast<int>(indicatorAt(section));
    }
    return {};
}

Qt::ItemFlags CustomerGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isEditable(index.column())) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool CustomerGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) {
        return false;
    }
    bool written = false;
    runHandler([&] {
        setCellText(index.row(), index.column(), value.toString());
        // Reached only if setCellText() did not throw, so a refused text leaves the result false.
        written = true;
    });
    return written;
}

// Reported after the paint that met it has finished: a box shown from inside a paint would
// paint the grid again beneath it.
// A read that found the file shortened or replaced by another program: the rows are counted
// again once the view has finished its reads, not in the middle of them.
void CustomerGridModel::takeInMovedRecordsLater() const {
    // One paint reads many cells; the flag folds all their requests into a single queued recount.
    if (takeInQueued_ || !table_.rowsMayHaveMoved()) {
        return;
    }
    takeInQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the call, so that reads made while the changes are taken in can queue
        // another pass, and a failure cannot leave the flag set.
        takeInQueued_ = false;
        runHandler([this] { table_.takeInFileChanges(); });
    });
}

void CustomerGridModel::reportReadFailure(std::exception_ptr failure) const {
    if (readFailureReported_) {
        return;
    }
    readFailureReported_ = true;
    // The exception pointer keeps the failure alive until the timer fires, and rethrowing inside
    // runHandler() handles it there. The lambda uses nothing of the model, so unlike the recount
    // above it needs no context object.
    QTimer::singleShot(0,
                       [failure] { runHandler([failure] { std::rethrow_exception(failure); }); });
}

} // namespace marbete
