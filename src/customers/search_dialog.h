#pragma once
// The customer search dialog: the operator types a customer's code or name and the
// grid below jumps to the first customer that begins so; "Aceptar" (or Enter outside the grid)
// accepts that customer with result 1, the close box ends with 2. The dialog lives for the whole
// run and keeps the table's current record, its place on the screen and its focused control
// between showings. The search rule is onSearchTextChange; the grid and its editing are
// CustomerGrid's. While it is shown, what other programs do to the customer file is taken in as
// it happens (onCustomerFileChange), and again whenever the dialog comes to the front.
//
// Nothing that needs the whole customer file stands between the operator and the dialog: the
// table opened from a folder counts its records in steps while the program waits for input
// (the grid shows the rows counted so far, each right), and the pass over every record that
// takes in what other programs deleted while the dialog was hidden runs once the dialog is on
// the screen, after the rows about to be shown have been checked against the file.

#include "controls/button.h"
#include "controls/text_field.h"
#include "customer_table/customer_table.h"
#include "customers/customer_file_watch.h"
#include "customers/customer_grid.h"
#include "customers/customer_grid_model.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace marbete {

class SearchDialog : public QDialog {
    Q_OBJECT

    // Declared first, so that the table is built before the grid and its model and destroyed
    // after them: they read it until they are gone. Qt's parent would delete them only after
    // every member is gone.
    std::unique_ptr<CustomerTable> ownedTable_;
    std::unique_ptr<CustomerGridModel> ownedGridModel_;
    std::unique_ptr<CustomerGrid> ownedGrid_;

public:
    // Opens the customer table of `tableDirectory`; a failure to open leaves the constructor.
    explicit SearchDialog(const std::filesystem::path& tableDirectory, QWidget* parent = nullptr);
    explicit SearchDialog(std::unique_ptr<CustomerTable> openedTable, QWidget* parent = nullptr);

    // Shows the dialog modally: 1 when the operator accepted, 2 when the dialog was closed.
    int showModal();
    // Who answers the grid's "Delete record?"; the box by default.
    void setDeleteConfirmation(DeleteConfirmation* confirmation);

    CustomerTable& table;
    CustomerGridModel* gridModel;
    QLabel* searchCaption;
    TextField* searchField;
    Button* acceptButton;
    QRadioButton* codeMode;
    QRadioButton* nameMode;
    CustomerGrid* grid;

    // The dialog shown; the search text changed; another program changed the customer file.
    void onShow();
    void onSearchTextChange();
    // With Tell::WhenGone, a customer that was on the screen and is gone is named in a box.
    void onCustomerFileChange(CustomerTable::Tell tell = CustomerTable::Tell::WhenGone);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    void done(int result) override;
    void reject() override;

private:
    void setUpWindow();
    void createControls();
    void connectHandlers();
    void chainTabOrder();
    void keepCheckedModeTheTabStop();
    void rememberFocusedControl();
    void giveFocusBack();
    bool isTypingAChange() const;
    void onAccept();
    void countMoreRecords();
    void checkIndexSome();

    QPointer<QWidget> focusedWhenClosed_;
    CustomerFileWatch fileWatch_;
    QTimer fileChangeLater_;
    QTimer lookAtTheFile_;
    QTimer countLater_;
    QTimer checkIndexLater_;
    bool refreshWhenPainted_ = false;
    std::optional<std::string> fileChangeFailure_;
};

} // namespace marbete
