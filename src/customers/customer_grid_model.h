#pragma once
// `gridModel`: the link between `CustomerTable` and the grid, as a table model. Its rows are the
// table's rows, read only when the view asks for them, so a grid over a million customers reads
// no more records than it shows. The record being edited is shown as edited. The vertical
// header carries the mark of the current record (see IndicatorHeader). The row count is the one
// the views were last told, so that rows the table counts in steps are added as Qt asks: told
// before they are there, counted after.

#include "customer_table/change_gate.h"
#include "customer_table/customer_table.h"
#include "customers/grid_columns.h"

#include <QAbstractTableModel>

#include <optional>

#include <string>
#include <vector>

namespace marbete {

enum class RowIndicator { None, Current, Editing, Inserting };

class CustomerGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // headerData(row, Qt::Vertical, kIndicatorRole) gives the row's RowIndicator as an int;
    // data(index, kMaxLengthRole) the longest text the cell takes, 0 for no limit.
    static constexpr int kIndicatorRole = Qt::UserRole + 1;
    static constexpr int kMaxLengthRole = Qt::UserRole + 2;

    explicit CustomerGridModel(CustomerTable& table, QObject* parent = nullptr);
    ~CustomerGridModel() override;

    CustomerTable& table() const { return table_; }
    // Asked before the grid begins a change; told when the dialog is shown again.
    ChangeGate& changeGate() { return changeGate_; }
    const GridColumn& column(int column) const;
    bool isEditable(int column) const;

    // The text a cell shows; the text typed into a cell, which makes the customer the row showed
    // current (CustomerTable::moveToShown) and starts editing it. SetCellText fails as the field
    // refuses the text (cell_text.h); a text from Qt holding a character that code page 1252
    // lacks is refused as the engine refuses a character the table's code page lacks, before
    // anything moves.
    std::string cellText(int row, int column) const;
    void setCellText(int row, int column, const std::string& text);
    void setCellText(int row, int column, const QString& text);
    // The message a text typed into `column` is refused with, as it is typed, when it holds a
    // character the table cannot store; nothing when it can be stored.
    std::optional<std::string> typedTextRefusal(int column, const QString& text) const;
    RowIndicator indicatorAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // For Qt's own editing path; a refusal is reported like any failed command.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // The table's current record or its editing state moved.
    void currentRecordChanged();

private:
    void watchTable();
    void reload();
    void addRows();
    void refreshRow(std::size_t row);
    void refreshValues();
    void refreshIndicators();
    void reportReadFailure(std::exception_ptr failure) const;
    void takeInMovedRecordsLater() const;

    CustomerTable& table_;
    ChangeGate changeGate_{table_};
    std::vector<GridColumn> columns_;
    int rows_ = 0;       // the rows the views know of
    int markedRow_ = -1; // the row whose mark the header shows
    // A record that cannot be read would fail at every repaint; it is reported once until the
    // table reads again.
    mutable bool readFailureReported_ = false;
    mutable bool takeInQueued_ = false;
};

} // namespace marbete
