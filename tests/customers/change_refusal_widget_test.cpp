// The grid over a customer table that refuses every change: the first attempt to change it, of
// whatever kind, shows the reason in one box and the grid does not start editing; later attempts
// of the same showing of the dialog do nothing and show nothing; the next showing tells it again.
// Nothing is ever pending, so nothing fails when the program ends.

#include "customer_table/change_refusal_support.h"
#include "search_dialog_fixture.h"

#include <gtest/gtest.h>
#include <QTest>

#include <functional>
#include <string>

namespace marbete {
namespace {

using testing::SearchDialogFixture;

struct Attempt {
    const char* name;
    std::function<void(SearchDialogFixture&)> make; // from the grid, on the first name
};

void doubleClickCurrentCell(SearchDialogFixture& s) {
    const QRect cell = s.grid().visualRect(s.grid().currentIndex());
    QTest::mouseDClick(s.grid().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

const Attempt kAttempts[] = {
    {"TypingIntoACell", [](SearchDialogFixture& s) { s.type("X"); }},
    {"F2", [](SearchDialogFixture& s) { s.press(Qt::Key_F2); }},
    {"Enter", [](SearchDialogFixture& s) { s.press(Qt::Key_Return); }},
    {"DoubleClick", doubleClickCurrentCell},
    {"Insert", [](SearchDialogFixture& s) { s.press(Qt::Key_Insert); }},
    {"CtrlDelete", [](SearchDialogFixture& s) { s.press(Qt::Key_Delete, Qt::ControlModifier); }},
    {"DownPastTheLastRow",
     [](SearchDialogFixture& s) {
         s.press(Qt::Key_End, Qt::ControlModifier);
         s.press(Qt::Key_Down);
     }},
    {"TabPastTheLastCell",
     [](SearchDialogFixture& s) {
         s.press(Qt::Key_End, Qt::ControlModifier);
         s.press(Qt::Key_End);
         s.press(Qt::Key_Tab);
     }},
};

struct Reason {
    const char* name;
    std::function<std::unique_ptr<SearchDialog>(const std::filesystem::path& dir)> open;
    const char* said; // in the box
};

std::unique_ptr<SearchDialog> openedReadOnly(const std::filesystem::path& dir) {
    auto table = std::make_unique<CustomerTable>();
    table->open(dir, dbase::OpenMode::ReadOnly);
    return std::make_unique<SearchDialog>(std::move(table));
}

template <void (*Prepare)(const std::filesystem::path&)>
std::unique_ptr<SearchDialog> openedWith(const std::filesystem::path& dir) {
    Prepare(dir / "CLIENTES.dbf");
    return std::make_unique<SearchDialog>(dir);
}

const Reason kReasons[] = {
    {"ReadOnly", openedReadOnly, "CLIENTES.dbf is open read-only"},
    {"DescendingTag", openedWith<testing::writeIndexWithADescendingTag>, "whose tag NOMBRED"},
    {"DamagedIndex", openedWith<testing::writeDamagedIndex>, "CLIENTES.cdx, which cannot be read"},
    // Known before any search stumbles on it.
    {"IndexNoLongerMatches", openedWith<testing::writeIndexThatNoLongerMatches>,
     "(tag CLIENTE lists record 3 under a key the record does not hold)"},
};

void PrintTo(const Attempt& a, std::ostream* os) {
    *os << a.name;
}
void PrintTo(const Reason& r, std::ostream* os) {
    *os << r.name;
}

class ChangeRefused : public ::testing::TestWithParam<std::tuple<Reason, Attempt>> {};

TEST_P(ChangeRefused, ToldAtTheFirstAttemptOfAShowingOnly) {
    const auto& [reason, attempt] = GetParam();
    SearchDialogFixture s(testing::kIndexedCustomers);
    s.dialog = reason.open(s.dir.path());
    s.dialog->setDeleteConfirmation(&s.confirmation); // never asked: the table refuses first
    const std::string before = dbase::testing::readBytes(s.path());
    const auto startFromTheFirstName = [&] {
        s.focusGrid();
        s.press(Qt::Key_Home, Qt::ControlModifier);
        s.press(Qt::Key_Right);
    };
    const auto nothingBegan = [&] {
        EXPECT_FALSE(s.grid().isEditing());
        EXPECT_EQ(s.table().state(), CustomerTable::State::Browse);
        EXPECT_EQ(s.grid().model()->rowCount(), 3);
    };

    s.runModal([&] {
        startFromTheFirstName();
        attempt.make(s);
        ASSERT_EQ(s.reporter.reports.size(), 1u);
        EXPECT_TRUE(s.reporter.reports[0].starts_with("EDBEngineError: ")) << s.reporter.reports[0];
        EXPECT_NE(s.reporter.reports[0].find(reason.said), std::string::npos)
            << s.reporter.reports[0];
        nothingBegan();

        // Every kind of attempt again, in the same showing: nothing, and no box.
        for (const Attempt& again : kAttempts) {
            SCOPED_TRACE(again.name);
            s.press(Qt::Key_Home, Qt::ControlModifier);
            again.make(s);
            nothingBegan();
        }
        s.press(Qt::Key_Down);
        s.press(Qt::Key_Up);
        EXPECT_EQ(s.reporter.reports.size(), 1u);
        s.dialog->close();
    });

    // The next showing of the dialog tells it again, once.
    s.runModal([&] {
        startFromTheFirstName();
        attempt.make(s);
        attempt.make(s);
        nothingBegan();
        s.dialog->close();
    });
    EXPECT_EQ(s.reporter.reports.size(), 2u);
    EXPECT_EQ(s.confirmation.asked, 0);
    EXPECT_FALSE(s.table().isModified());
    EXPECT_EQ(dbase::testing::readBytes(s.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeRefused,
                         ::testing::Combine(::testing::ValuesIn(kReasons),
                                            ::testing::ValuesIn(kAttempts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A table that takes changes is changed as before: the gate lets every attempt through.
TEST(ChangeAllowed, EveryAttemptBeginsItsChange) {
    SearchDialogFixture s(testing::kIndexedCustomers);
    s.show();
    s.focusGrid();
    s.press(Qt::Key_Right);
    s.press(Qt::Key_F2);
    EXPECT_TRUE(s.grid().isEditing());
    s.press(Qt::Key_Escape);
    s.type("X");
    EXPECT_EQ(s.table().state(), CustomerTable::State::Edit);
    s.press(Qt::Key_Escape);
    s.press(Qt::Key_Escape);
    s.press(Qt::Key_Insert);
    EXPECT_EQ(s.table().state(), CustomerTable::State::Insert);
    s.press(Qt::Key_Escape);
    s.confirmation.answers = {false};
    s.press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(s.confirmation.asked, 1);
    EXPECT_TRUE(s.reporter.reports.empty());
}

} // namespace
} // namespace marbete
