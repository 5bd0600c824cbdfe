// The search dialog over a customer file that another program (python3-dbf) changes while the
// dialog is shown: the operator's click, key or typing reaches the customer that was on the
// screen, whether the dialog has looked at the file since (its file watch) or not (the act
// itself looks first), and the grid takes the change in without being asked.

#include "search_dialog_fixture.h"

#include "customers/customer_file_watch.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace marbete {
namespace {

using testing::DumpedRecord;
using testing::SearchDialogFixture;

constexpr const char* kFields = "CLIENTE C(10); NOMBRE C(40)";

// In stored order; the operator searches JUAN (C00114), at row 9.
const char* const kCustomers = R"([["C00105", "ALBA"], ["C00106", "BRUNO"], ["C00107", "CARMEN"],
    ["C00108", "DARIO"], ["C00109", "EVA"], ["C00110", "FELIX"], ["C00111", "GEMA"],
    ["C00112", "HECTOR"], ["C00113", "IRENE"], ["C00114", "JUAN MUÑOZ DÍAZ"],
    ["C00115", "INÉS CASTAÑEDA"], ["C00116", "LUIS"]])";

// The grid's row that shows customer `code`, as the view reads it.
int rowShowing(const SearchDialogFixture& s, const char* code) {
    const QAbstractItemModel& model = *s.grid().model();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data().toString() == code) {
            return row;
        }
    }
    return -1;
}

// Lets the dialog paint and hear its file watch for a while.
void letTheDialogRun(int milliseconds) {
    QTest::qWait(milliseconds);
    QApplication::processEvents();
}

// The dialog shown and standing on C00114, found by its code.
void showOnJuan(SearchDialogFixture& s) {
    s.show();
    s.search("C00114");
    letTheDialogRun(50);
}

struct Act {
    const char* name;
    // Acts on the screen as it stands; `rowOf` tells where a customer was on it.
    std::function<void(SearchDialogFixture&, const std::function<int(const char*)>& rowOf)> run;
    const char* corrected; // who gets "EDIT E"
};

const Act kActs[] = {
    {"ClickOnTheCustomersNameAndType",
     [](SearchDialogFixture& s, const auto& rowOf) {
         s.clickCell(rowOf("C00114"), 1);
         s.type("EDIT E");
         s.press(Qt::Key_Down);
     },
     "C00114"},
    {"ClickOnALaterCustomersNameAndType",
     [](SearchDialogFixture& s, const auto& rowOf) {
         s.clickCell(rowOf("C00116"), 1);
         s.type("EDIT E");
         s.press(Qt::Key_Up);
     },
     "C00116"},
    {"TypeIntoTheCurrentCustomersName",
     [](SearchDialogFixture& s, const auto&) {
         s.focusGrid();
         s.press(Qt::Key_Right);
         s.type("EDIT E");
         s.press(Qt::Key_Down);
     },
     "C00114"},
    {"DownThenType",
     [](SearchDialogFixture& s, const auto&) {
         s.focusGrid();
         s.press(Qt::Key_Down);
         s.press(Qt::Key_Right);
         s.type("EDIT E");
         s.press(Qt::Key_Up);
     },
     "C00115"},
};

struct Scene {
    const char* name;
    const char* how; // pack or replace, after deleting C00107
    bool watchFirst; // the dialog runs (and hears its file watch) before the operator acts
};

const Scene kScenes[] = {
    {"PackSeenByTheAct", "pack", false},
    {"ReplacementSeenByTheAct", "replace", false},
    {"PackSeenByTheFileWatch", "pack", true},
    {"ReplacementSeenByTheFileWatch", "replace", true},
};

void PrintTo(const Scene& scene, std::ostream* os) {
    *os << scene.name;
}
void PrintTo(const Act& act, std::ostream* os) {
    *os << act.name;
}

class CorrectionAfterAnotherProgramPacks : public ::testing::TestWithParam<std::tuple<Scene, Act>> {
};

TEST_P(CorrectionAfterAnotherProgramPacks, ReachesTheCustomerOnTheScreen) {
    const auto& [scene, act] = GetParam();
    SearchDialogFixture s(kCustomers, kFields);
    showOnJuan(s);
    ASSERT_EQ(s.current(), "C00114");
    std::map<std::string, int> shownAt;
    for (const char* code : {"C00114", "C00116"}) {
        shownAt[code] = rowShowing(s, code);
    }

    testing::customersDbf({"delete", s.path().string(), "3"});
    testing::customersDbf({scene.how, s.path().string()});
    std::vector<DumpedRecord> expected = s.file();
    if (scene.watchFirst) {
        for (int wait = 0; wait < 100 && s.grid().model()->rowCount() != 11; ++wait) {
            letTheDialogRun(20);
        }
        // Taken in without a click or a key, with the same customer current.
        EXPECT_EQ(s.grid().model()->rowCount(), 11);
        EXPECT_EQ(s.current(), "C00114");
        EXPECT_EQ(s.grid().currentIndex().row(), s.row());
        for (auto& [code, row] : shownAt) {
            row = rowShowing(s, code.c_str());
        }
    }

    act.run(s, [&](const char* code) { return shownAt.at(code); });

    EXPECT_TRUE(s.reporter.reports.empty());
    for (DumpedRecord& record : expected) {
        if (record.at(1) == act.corrected) {
            record.at(2) = "EDIT E";
        }
    }
    EXPECT_EQ(s.file(), expected);
}

INSTANTIATE_TEST_SUITE_P(Scenes, CorrectionAfterAnotherProgramPacks,
                         ::testing::Combine(::testing::ValuesIn(kScenes),
                                            ::testing::ValuesIn(kActs)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The customer on the screen is gone: the click, the key or the letter typed says so in one box,
// and nothing is written to the customer who took its row.
TEST(CorrectionAfterAnotherProgramPacks, ACustomerPackedAwayIsReportedAndNobodyIsChanged) {
    const struct {
        const char* name;
        std::function<void(SearchDialogFixture&, int row)> act;
    } acts[] = {
        {"click on the row", [](SearchDialogFixture& s, int row) { s.clickCell(row, 1); }},
        {"a letter typed",
         [](SearchDialogFixture& s, int) {
             s.focusGrid();
             s.type("E");
         }},
        {"down",
         [](SearchDialogFixture& s, int) {
             s.focusGrid();
             s.press(Qt::Key_Down);
         }},
    };
    for (const auto& a : acts) {
        SCOPED_TRACE(a.name);
        SearchDialogFixture s(kCustomers, kFields);
        showOnJuan(s);
        const int row = rowShowing(s, "C00114");
        testing::customersDbf({"delete", s.path().string(), "10"});
        testing::customersDbf({"pack", s.path().string()});
        const std::vector<DumpedRecord> expected = s.file();

        a.act(s, row);
        s.press(Qt::Key_Down);

        ASSERT_EQ(s.reporter.reports.size(), 1u);
        EXPECT_NE(s.reporter.reports[0].find("another user deleted or removed customer C00114"),
                  std::string::npos)
            << s.reporter.reports[0];
        EXPECT_FALSE(s.grid().isEditing());
        EXPECT_EQ(s.table().state(), CustomerTable::State::Browse);
        EXPECT_EQ(s.grid().model()->rowCount(), 11);
        EXPECT_EQ(s.file(), expected);
    }
}

// Another program changes a name in place (the file keeps its size and its record count): the
// grid is told to read its rows again, without a click; and "Aceptar" right after such a change,
// before the dialog has looked at the file, takes it in and draws it before the label is filled.
TEST(ValueChangedInPlace, IsShownWithoutAClickAndBeforeAceptar) {
    for (const bool acceptAtOnce : {false, true}) {
        SCOPED_TRACE(acceptAtOnce ? "Aceptar at once" : "the dialog left alone");
        SearchDialogFixture s(kCustomers, kFields);
        showOnJuan(s);
        const int row = rowShowing(s, "C00114");
        QSignalSpy toldToReadAgain(s.grid().model(), &QAbstractItemModel::dataChanged);
        testing::customersDbf({"set", s.path().string(), "10", "NOMBRE", "NOMBRE NUEVO"});
        auto toldAbout = [&](int r) {
            for (const QList<QVariant>& signal : toldToReadAgain) {
                const auto from = signal.at(0).value<QModelIndex>();
                const auto to = signal.at(1).value<QModelIndex>();
                if (from.row() <= r && r <= to.row() && from.column() <= 1 && 1 <= to.column()) {
                    return true;
                }
            }
            return false;
        };
        if (acceptAtOnce) {
            QTest::mouseClick(s.dialog->acceptButton, Qt::LeftButton);
            EXPECT_TRUE(toldAbout(row));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return toldAbout(row); }, 5000));
        }
        EXPECT_EQ(s.grid().model()->index(row, 1).data().toString(), QString("NOMBRE NUEVO"));
        EXPECT_EQ(s.current("nombre"), "NOMBRE NUEVO");
        EXPECT_TRUE(s.reporter.reports.empty());
    }
}

// Another program deletes the customer on the screen: a box names it, whether the dialog is left
// alone or "Aceptar" comes at once, and the neighbour that takes its row reaches no label unseen
// (the dialog stays open).
TEST(CustomerTakenAway, IsNamedInABoxAndAceptarFillsNoLabel) {
    for (const bool acceptAtOnce : {false, true}) {
        SCOPED_TRACE(acceptAtOnce ? "Aceptar at once" : "the dialog left alone");
        SearchDialogFixture s(kCustomers, kFields);
        showOnJuan(s);
        testing::customersDbf({"delete", s.path().string(), "10"});
        if (acceptAtOnce) {
            QTest::mouseClick(s.dialog->acceptButton, Qt::LeftButton);
            EXPECT_TRUE(s.dialog->isVisible()) << "the dialog was accepted";
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !s.reporter.reports.empty(); }, 5000));
        }
        ASSERT_EQ(s.reporter.reports.size(), 1u);
        EXPECT_NE(s.reporter.reports[0].find("another user deleted or removed customer C00114"),
                  std::string::npos)
            << s.reporter.reports[0];
        EXPECT_NE(s.current("cliente"), "C00114");
        letTheDialogRun(50);
        EXPECT_EQ(s.reporter.reports.size(), 1u) << "told again";
    }
}

// Another program deletes an earlier customer and packs: the current customer keeps its place on
// the screen (the rows scroll with it), so that a click a moment later, where the operator saw it,
// lands on it and not on its neighbour.
TEST(CurrentCustomer, KeepsItsPlaceOnTheScreenThroughAPack) {
    // Customers enough after C00114 that the grid need not scroll back at the end of the file.
    std::string customers = "[";
    for (int n = 105; n <= 134; ++n) {
        customers += std::string(n > 105 ? ", " : "") + "[\"C00" + std::to_string(n) +
                     "\", \"CLIENTE " + std::to_string(n) + "\"]";
    }
    customers += "]";
    for (const bool deletionSeenFirst : {false, true}) {
        SCOPED_TRACE(deletionSeenFirst ? "the deletion seen before the pack" : "both at once");
        SearchDialogFixture s(customers, kFields);
        showOnJuan(s);
        const int before = rowShowing(s, "C00114");
        const QPoint seenAt = s.grid().visualRect(s.grid().model()->index(before, 1)).center();
        ASSERT_TRUE(s.grid().viewport()->rect().contains(seenAt));

        testing::customersDbf({"delete", s.path().string(), "2"});
        if (deletionSeenFirst) {
            letTheDialogRun(1500);
        }
        testing::customersDbf({"pack", s.path().string()});
        // Taken in once the grid counts the rows the pack left.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.grid().model()->rowCount() == 29; }, 5000));
        EXPECT_EQ(rowShowing(s, "C00114"), before - 1);
        EXPECT_EQ(s.current("cliente"), "C00114");
        EXPECT_EQ(s.grid().visualRect(s.grid().model()->index(before - 1, 1)).center(), seenAt);

        QTest::mouseClick(s.grid().viewport(), Qt::LeftButton, Qt::NoModifier, seenAt);
        s.type("EDIT E");
        s.press(Qt::Key_Down);
        const std::vector<DumpedRecord> file = s.file();
        ASSERT_EQ(file.size(), 29u);
        EXPECT_EQ(file.at(8).at(1), "C00114");
        EXPECT_EQ(file.at(8).at(2), "EDIT E");
        EXPECT_TRUE(s.reporter.reports.empty());
    }
}

// The watch hears a write in place, a replacement renamed over the file, and then a write to the
// file that replaced it.
TEST(CustomerFileWatch, FollowsTheFileThroughAReplacement) {
    testing::ScratchDir dir;
    const auto path = dir / "CLIENTES.dbf";
    testing::makeTable(path, kFields, kCustomers);
    CustomerFileWatch watch;
    int heard = 0;
    QObject::connect(&watch, &CustomerFileWatch::changed, [&] { ++heard; });
    watch.start(path);
    const auto heardAgain = [&](int before) {
        for (int wait = 0; wait < 100 && heard == before; ++wait) {
            letTheDialogRun(20);
        }
        return heard > before;
    };

    testing::customersDbf({"delete", path.string(), "1"});
    EXPECT_TRUE(heardAgain(0)) << "write in place";
    letTheDialogRun(100);
    int before = heard;
    testing::customersDbf({"replace", path.string()});
    EXPECT_TRUE(heardAgain(before)) << "replacement";
    letTheDialogRun(100);
    before = heard;
    testing::customersDbf({"delete", path.string(), "2"});
    EXPECT_TRUE(heardAgain(before)) << "write to the replacement";

    watch.stop();
    letTheDialogRun(100);
    before = heard;
    testing::customersDbf({"delete", path.string(), "3"});
    letTheDialogRun(200);
    EXPECT_EQ(heard, before) << "heard after stop()";
}

} // namespace
} // namespace marbete
