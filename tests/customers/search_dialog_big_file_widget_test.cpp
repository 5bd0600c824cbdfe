// The search dialog over a customer file too big to count before the windows appear: it counts
// the records in steps while the program waits, and takes in what other programs deleted while
// it was hidden once it is on the screen. Whatever the first paint shows is what the file holds.

#include "customer_table/customer_table_support.h"
#include "customers/search_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marbete {
namespace {

using testing::ScratchDir;

constexpr int kRecords = 200000;
constexpr int kNombre = 1; // the grid's column

// What the grid's first paint shows: the customers of its rows and how many rows it knows of.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(SearchDialog& dialog) : dialog_(dialog) {
        dialog.grid->viewport()->installEventFilter(this);
    }

    int rows = -1;
    std::vector<std::string> names;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && rows < 0) {
            rows = dialog_.gridModel->rowCount();
            const int top = dialog_.grid->topRow();
            for (int r = top; r < std::min(rows, top + dialog_.grid->visibleRowCount()); ++r) {
                names.push_back(dialog_.gridModel->cellText(r, kNombre));
            }
        }
        return false;
    }

private:
    SearchDialog& dialog_;
};

// Customers "CLIENTE 0" .. in records 1 ..; the dialog opened over them as the program opens it.
struct BigFile {
    ScratchDir dir;
    std::unique_ptr<SearchDialog> dialog;

    BigFile() {
        testing::makeNumberedCustomers(dir / "CLIENTES.dbf", kRecords);
        dialog = std::make_unique<SearchDialog>(dir.path());
    }

    // Another program deletes record `number` (from 1).
    void deleteRecord(int number) const {
        testing::customersDbf({"delete", (dir / "CLIENTES.dbf").string(), std::to_string(number)});
    }

    // The customers of rows top.. when records `deleted` (from 1, ascending) are gone.
    static std::vector<std::string> namesFrom(int top, int count, std::vector<int> deleted) {
        std::vector<std::string> names;
        for (int record = 1; static_cast<int>(names.size()) < top + count; ++record) {
            if (std::find(deleted.begin(), deleted.end(), record) == deleted.end()) {
                names.push_back("CLIENTE " + std::to_string(record - 1));
            }
        }
        return {names.begin() + top, names.end()};
    }

    // Shown modally as the label window shows it; `whileShown` runs once it is active.
    void runModal(const std::function<void()>& whileShown) {
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            whileShown();
            dialog->QDialog::done(2);
        });
        dialog->showModal();
    }
};

TEST(BigFile, ShowsItsFirstRowsBeforeTheCountFinishes) {
    BigFile f;
    SearchDialog& d = *f.dialog;
    ASSERT_TRUE(d.table.isCounting());
    const int countedAtFirst = d.gridModel->rowCount();
    EXPECT_LT(countedAtFirst, kRecords);
    FirstPaint first(d);
    f.runModal([&] { EXPECT_TRUE(QTest::qWaitFor([&] { return !d.table.isCounting(); })); });

    ASSERT_GT(first.rows, 0);
    EXPECT_EQ(first.names, BigFile::namesFrom(0, static_cast<int>(first.names.size()), {}));
    EXPECT_EQ(d.gridModel->rowCount(), kRecords);
    EXPECT_GT(d.grid->verticalScrollBar()->maximum(), countedAtFirst);
    EXPECT_EQ(d.table.currentRow(), 0u);
    EXPECT_EQ(d.grid->currentIndex().row(), 0);
}

// Another program deletes a record the count has taken in and one it has not reached yet.
TEST(BigFile, ShowsWhatTheFileHoldsWhenAnotherProgramDeletesDuringTheCount) {
    BigFile f;
    SearchDialog& d = *f.dialog;
    ASSERT_TRUE(d.table.isCounting());
    f.deleteRecord(2);
    f.deleteRecord(150001);
    FirstPaint first(d);
    f.runModal([&] { EXPECT_TRUE(QTest::qWaitFor([&] { return !d.table.isCounting(); })); });

    ASSERT_FALSE(first.names.empty());
    EXPECT_EQ(first.names, BigFile::namesFrom(0, static_cast<int>(first.names.size()), {2}));
    EXPECT_EQ(d.gridModel->rowCount(), kRecords - 2);
    EXPECT_FALSE(d.table.locate("nombre", "CLIENTE 150000"));
    EXPECT_TRUE(d.table.locate("nombre", "CLIENTE 150001"));
    EXPECT_EQ(d.table.currentRow(), 149999u);
}

// Shown again after another program deleted a customer while the dialog was hidden: one among
// the rows about to be shown is gone before they are painted; one elsewhere is taken in once
// the dialog is on the screen.
TEST(BigFile, ShowingAgainPaintsTheRowsAsTheFileHoldsThem) {
    const struct {
        const char* name;
        int deleted;
        int rowsAtFirstPaint;
    } cases[] = {
        {"among the rows shown", 1004, kRecords - 1},
        {"elsewhere", 180000, kRecords},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BigFile f;
        SearchDialog& d = *f.dialog;
        while (d.table.countMore()) { // counted whole
        }
        ASSERT_TRUE(d.table.locate("nombre", "CLIENTE 1000"));
        d.grid->centreCurrentRow();
        const int top = d.grid->topRow();
        f.deleteRecord(c.deleted);
        FirstPaint first(d);
        f.runModal([&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return d.gridModel->rowCount() == kRecords - 1; }));
        });

        EXPECT_EQ(first.rows, c.rowsAtFirstPaint);
        ASSERT_FALSE(first.names.empty());
        EXPECT_EQ(first.names,
                  BigFile::namesFrom(top, static_cast<int>(first.names.size()), {c.deleted}));
        EXPECT_EQ(d.table.fieldValue("nombre"), FieldValue(std::string("CLIENTE 1000")));
    }
}

} // namespace
} // namespace marbete
