#pragma once
// A search dialog over a customer table written for the test, with a recording failure
// reporter, a scripted answer to "Delete record?" and the keys an operator would press.

#include "controls/recording_reporter.h"
#include "customer_table/customer_table_support.h"
#include "customers/search_dialog.h"
#include "support/type_text.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace marbete::testing {

// Answers the deletion question from a script and counts the questions.
class ScriptedConfirmation : public DeleteConfirmation {
public:
    std::deque<bool> answers;
    int asked = 0;

    bool confirmDelete(QWidget*) override {
        ++asked;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question \"Delete record?\"";
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

inline const char* const kFiveCustomers =
    R"([["A100", "ACME DISTRIBUIDORA", "Calle 1", "Centro", "Puebla", "72000"],
        ["AB12", "BODEGA NORTE", "Calle 2", "Roma", "Mexico", "06700"],
        ["C200", "comercial del sur", "Calle 3", "Juarez", "Mexico", "06600"],
        ["C201", "COMERCIAL DEL SUR", "Calle 4", "Centro", "Toluca", "50000"],
        ["5005", "ZAPATA HNOS", "Calle 5", "Norte", "Leon", "37000"]])";

struct SearchDialogFixture {
    ScratchDir dir;
    RecordingReporter reporter;
    ScriptedConfirmation confirmation;
    std::unique_ptr<SearchDialog> dialog;

    explicit SearchDialogFixture(const std::string& records = kFiveCustomers,
                                 const std::string& fields = kCustomerSpec) {
        makeTable(path(), fields, records);
        open();
    }

    void open() {
        dialog = std::make_unique<SearchDialog>(dir.path());
        dialog->setDeleteConfirmation(&confirmation);
    }

    std::filesystem::path path() const { return dir / "CLIENTES.dbf"; }
    CustomerTable& table() const { return dialog->table; }
    CustomerGrid& grid() const { return *dialog->grid; }

    void show() {
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    // A field of the current record as text ("null" for no value).
    std::string current(const std::string& field = "cliente") const {
        return shown(table().fieldValue(field));
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), key, modifiers);
    }
    // Each character goes to the control that has the focus by then, as typed keys do: the
    // grid hands the focus to its cell editor at the first one.
    void type(const QString& text) const {
        for (QChar ch : text) {
            ASSERT_NE(focused(), nullptr);
            typeText(focused(), QString(ch));
        }
    }
    void search(const QString& text) const {
        dialog->searchField->setFocus();
        type(text);
    }
    void focusGrid() const { grid().setFocus(Qt::TabFocusReason); }

    int row() const {
        const auto current = table().currentRow();
        return current ? static_cast<int>(*current) : -1;
    }
    int column() const { return grid().currentIndex().column(); }
    void clickCell(int row, int column) const {
        const QRect cell = grid().visualRect(dialog->gridModel->index(row, column));
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    RowIndicator mark(int row) const { return dialog->gridModel->indicatorAt(row); }

    // Runs the dialog modally; `whileShown` acts on it as the operator would and should end it.
    // A dialog still open afterwards is ended with 99, so a test fails instead of hanging.
    int runModal(const std::function<void()>& whileShown) {
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(QApplication::activeModalWidget(), dialog.get());
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            if (QApplication::activeModalWidget() == dialog.get()) {
                whileShown();
            }
            if (dialog->isVisible()) {
                dialog->QDialog::done(99);
            }
        });
        return dialog->showModal();
    }

    std::vector<DumpedRecord> file() const { return dumpTable(path()); }
};

} // namespace marbete::testing
