#pragma once
// The customer search dialog `Fbuscte`: the operator types a customer's code or name and the
// grid below jumps to the first customer that begins so; "Aceptar" (or Enter outside the grid)
// accepts that customer with result 1, the close box ends with 2. The dialog lives for the whole
// run and keeps the table's current record, its place on the screen and its focused control
// between showings. The search rule is Edit1Change; the grid and its editing are CustomerGrid's.

#include "controls/button.h"
#include "controls/text_field.h"
#include "customers/customer_grid.h"
#include "customers/customer_grid_model.h"
#include "customers/table1.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>

#include <filesystem>
#include <memory>

namespace marbete {

class TFbuscte : public QDialog {
    Q_OBJECT

    std::unique_ptr<marbete::Table1> table_; // first: `Table1` below refers to it

public:
    // Opens the customer table of `tableDirectory`; a failure to open leaves the constructor.
    explicit TFbuscte(const std::filesystem::path& tableDirectory, QWidget* parent = nullptr);
    explicit TFbuscte(std::unique_ptr<marbete::Table1> openedTable, QWidget* parent = nullptr);
    ~TFbuscte() override;

    // Shows the dialog modally: 1 when the operator accepted, 2 when the dialog was closed.
    int ShowModal();
    marbete::Table1& GetTable() { return Table1; }
    // Who answers the grid's "Delete record?"; the box by default.
    void SetDeleteConfirmation(DeleteConfirmation* confirmation);

    marbete::Table1& Table1;
    CustomerGridModel* DataSource1;
    QLabel* Label1;
    TextField* Edit1;
    Button* Button1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    CustomerGrid* DBGrid1;

    // Handlers; the sender is the control that raised the event and is not used.
    void FormShow(QObject* Sender);
    void Edit1Change(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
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

    QPointer<QWidget> focusedWhenClosed_;
};

} // namespace marbete
