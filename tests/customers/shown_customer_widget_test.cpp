// A click, a key or typing into a cell acts on the customer the grid showed when the operator
// acted, while another program (python3-dbf, in a process of its own) deletes, packs or replaces
// the shared file between the grid's reading of the rows and the act. The grid's model reads the
// rows as the screen would; the acts are those the grid makes of a click, a key and a keystroke.

#include "customer_table/customer_table_support.h"

#include "core/error.h"
#include "customers/customer_grid_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace marbete {
namespace {

using testing::DumpedRecord;
using testing::ScratchDir;

constexpr const char* kFields = "CLIENTE C(10); NOMBRE C(40)";
constexpr int kNombreColumn = 1;

// In stored order; C00107 comes before JUAN, whom the operator searches, at row 9.
const char* const kCustomers = R"([["C00105", "ALBA"], ["C00106", "BRUNO"], ["C00107", "CARMEN"],
    ["C00108", "DARIO"], ["C00109", "EVA"], ["C00110", "FELIX"], ["C00111", "GEMA"],
    ["C00112", "HECTOR"], ["C00113", "IRENE"], ["C00114", "JUAN MUÑOZ DÍAZ"],
    ["C00115", "INÉS CASTAÑEDA"], ["C00116", "LUIS"]])";
constexpr std::size_t kJuanRow = 9;

struct Scene {
    const char* name;
    std::vector<std::vector<std::string>> otherProgram; // customers_dbf.py commands; PATH: the file
    const char* gone;                                   // the customer it takes away, if any
};

const Scene kScenes[] = {
    {"DeletesAnEarlierCustomerAndPacks", {{"delete", "PATH", "3"}, {"pack", "PATH"}}, ""},
    {"DeletesAnEarlierCustomerAndReplacesTheFile",
     {{"delete", "PATH", "3"}, {"replace", "PATH"}},
     ""},
    {"DeletesAnEarlierCustomerInPlace", {{"delete", "PATH", "3"}}, ""},
    {"DeletesTheCustomerAndPacks", {{"delete", "PATH", "10"}, {"pack", "PATH"}}, "C00114"},
};

// What the act does to the customer it acts on, in the file.
enum class Written { Nothing, NameOfSubject, SubjectDeleted };

struct Act {
    const char* name;
    std::function<void(CustomerTable&, CustomerGridModel&)> run;
    const char* subject;      // the customer shown that the act is meant for
    const char* currentAfter; // the customer current afterwards
    Written written;
};

const Act kActs[] = {
    {"ClickOnTheCustomersRow",
     [](CustomerTable& table, CustomerGridModel&) { table.moveToShown(kJuanRow); }, "C00114",
     "C00114", Written::Nothing},
    {"ClickOnALaterCustomersRow",
     [](CustomerTable& table, CustomerGridModel&) { table.moveToShown(kJuanRow + 2); }, "C00116",
     "C00116", Written::Nothing},
    {"ClickOnAnEarlierCustomersRow",
     [](CustomerTable& table, CustomerGridModel&) { table.moveToShown(kJuanRow - 1); }, "C00113",
     "C00113", Written::Nothing},
    {"TypingIntoTheCustomersName",
     [](CustomerTable& table, CustomerGridModel& model) {
         model.setCellText(static_cast<int>(kJuanRow), kNombreColumn, std::string("EDIT E"));
         table.post();
     },
     "C00114", "C00114", Written::NameOfSubject},
    {"TypingIntoTheCurrentCustomer",
     [](CustomerTable& table, CustomerGridModel&) {
         table.setFieldValue(1, std::string("EDIT E"));
         table.post();
     },
     "C00114", "C00114", Written::NameOfSubject},
    {"DownFromTheCustomer",
     [](CustomerTable& table, CustomerGridModel&) {
         table.takeInFileChanges();
         table.moveTo(*table.currentRow() + 1);
     },
     "C00114", "C00115", Written::Nothing},
    {"DeletingTheCustomer",
     [](CustomerTable& table, CustomerGridModel&) {
         table.takeInFileChanges();
         table.deleteRecord();
     },
     "C00114", nullptr, Written::SubjectDeleted},
};

void PrintTo(const Scene& scene, std::ostream* os) {
    *os << scene.name;
}
void PrintTo(const Act& act, std::ostream* os) {
    *os << act.name;
}

class ActOnTheCustomerShown : public ::testing::TestWithParam<std::tuple<Scene, Act>> {
protected:
    std::filesystem::path path() const { return dir / "CLIENTES.dbf"; }

    void otherProgram(const std::vector<std::vector<std::string>>& commands) {
        for (std::vector<std::string> args : commands) {
            for (std::string& arg : args) {
                if (arg == "PATH") {
                    arg = path().string();
                }
            }
            testing::customersDbf(args);
        }
    }

    // Every cell, as the grid reads them to paint the rows.
    void showEveryRow(const CustomerGridModel& model) {
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                model.data(model.index(row, column), Qt::DisplayRole);
            }
        }
    }

    ScratchDir dir;
};

TEST_P(ActOnTheCustomerShown, ReachesThatCustomerOrIsRefused) {
    const auto& [scene, act] = GetParam();
    testing::makeTable(path(), kFields, kCustomers);
    CustomerTable table;
    table.open(dir.path());
    CustomerGridModel model(table);
    ASSERT_TRUE(table.locate("cliente", "C00114"));
    ASSERT_EQ(table.currentRow(), kJuanRow);
    showEveryRow(model);

    otherProgram(scene.otherProgram);
    std::vector<DumpedRecord> expected = testing::dumpTable(path());
    const bool refused = std::string(act.subject) == scene.gone;

    std::string refusal;
    try {
        act.run(table, model);
    } catch (const EDatabaseError& e) {
        refusal = e.message();
    }

    if (refused) {
        EXPECT_NE(
            refusal.find("another user deleted or removed customer " + std::string(act.subject)),
            std::string::npos)
            << refusal;
        EXPECT_EQ(table.state(), CustomerTable::State::Browse);
    } else {
        EXPECT_EQ(refusal, "");
        if (act.currentAfter != nullptr) {
            EXPECT_EQ(testing::shown(table.fieldValue("cliente")), act.currentAfter);
        }
        for (DumpedRecord& record : expected) {
            if (record.at(1) != act.subject || record.at(0) != "-") {
                continue;
            }
            if (act.written == Written::NameOfSubject) {
                record.at(2) = "EDIT E";
            } else if (act.written == Written::SubjectDeleted) {
                record.at(0) = "*";
            }
        }
    }
    // Nobody else changed, whatever happened.
    EXPECT_EQ(testing::dumpTable(path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ActOnTheCustomerShown,
                         ::testing::Combine(::testing::ValuesIn(kScenes),
                                            ::testing::ValuesIn(kActs)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Rows read under the file as it was: what another program's pack takes away reads as nothing,
// and the rows are counted again once the reads are over; the current customer stays current at
// its new place.
TEST(ShownCustomer, TakingInAPackKeepsTheCurrentCustomer) {
    for (const char* how : {"pack", "replace"}) {
        SCOPED_TRACE(how);
        ScratchDir dir;
        const auto path = dir / "CLIENTES.dbf";
        testing::makeTable(path, kFields, kCustomers);
        CustomerTable table;
        table.open(dir.path());
        ASSERT_TRUE(table.locate("cliente", "C00114"));
        testing::customersDbf({"delete", path.string(), "3"});
        testing::customersDbf({how, path.string()});

        EXPECT_TRUE(table.takeInFileChanges(CustomerTable::Tell::Nobody));
        EXPECT_EQ(table.rowCount(), 11u);
        EXPECT_EQ(table.currentRow(), kJuanRow - 1);
        EXPECT_EQ(testing::shown(table.fieldValue("cliente")), "C00114");
        EXPECT_FALSE(table.takeInFileChanges(CustomerTable::Tell::Nobody));
    }
}

} // namespace
} // namespace marbete
