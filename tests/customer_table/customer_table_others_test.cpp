// Other programs share the customer file: what `CustomerTable` sees of the records they append and
// delete while it is open, and where that leaves the current record.

#include "customer_table_support.h"

#include "dbase/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marbete {
namespace {

using testing::ScratchDir;

// Checks how an open table takes in records that another process, or a second opener of the file,
// appended or deleted. Each test starts from four customers in a scratch directory of its own,
// changes the file from outside, and then either searches or calls takeInFileChanges. The
// fixture's observer writes every notification into one list, which is cleared just before the act
// in tests that judge what the grid was told. Row count, current row and current name then show
// whether the current record kept its identity while the rows around it moved.
constexpr std::size_t kCliente = 0, kNombre = 1;

// Visible rows: ANA, LUIS, MARIA, PEDRO. Each case of a table of cases starts again from fresh().
class OtherPrograms : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    // The old table goes first, so that it no longer holds the file when its scratch directory is
    // replaced. A case that changed the file therefore leaves nothing behind for the next one.
    void fresh() {
        table.reset();
        dir = std::make_unique<ScratchDir>();
        testing::makeTable(path(), testing::kCustomerSpec,
                           R"([["C1", "ANA", "Calle 1", "Centro", "Puebla", "72000"],
                               ["C2", "LUIS", "Calle 2", "Roma", "Mexico", "06700"],
                               ["C3", "MARIA", "Calle 3", "Juarez", "Mexico", "06600"],
                               ["C4", "PEDRO", "Calle 4", "Centro", "Toluca", "50000"]])");
        table = std::make_unique<CustomerTable>();
        table->open(dir->path());
        // The callbacks are given by position. The fifth is left empty because no test here
        // listens for it.
        table->setObserver(
            {[this] { heard.push_back("rows"); },
             [this](std::size_t row) { heard.push_back("row " + std::to_string(row)); },
             [this] { heard.push_back("current"); },
             [this] { heard.push_back("rows added"); },
             {}});
        heard.clear();
    }

    std::filesystem::path path() const { return *dir / "CLIENTES.dbf"; }
    std::string name() const { return testing::shown(table->fieldValue("nombre")); }
    // Looks for an exact entry anywhere in the list, so neither order nor repetition matters.
    bool wasHeard(const std::string& what) const {
        return std::find(heard.begin(), heard.end(), what) != heard.end();
    }

    // python3-dbf, in a process of its own.
    void otherProgramAppends(const std::string& record) {
        testing::customersDbf({"append", path().string(), testing::kCustomerSpec, record});
    }
    void otherProgramDeletes(int recordNumber) {
        testing::customersDbf({"delete", path().string(), std::to_string(recordNumber)});
    }

    std::unique_ptr<ScratchDir> dir;
    std::unique_ptr<CustomerTable> table;
    std::vector<std::string> heard;
};

TEST_F(OtherPrograms, TheNextSearchFindsTheRecordAnotherProgramAppended) {
    // Both lambdas ask for path() only when called, so they write to the directory of the latest
    // fresh(). The second opener is closed when its lambda returns, before the search runs.
    const struct {
        const char* name;
        std::function<void()> append;
    } appenders[] = {
        {"another process",
         [this] {
             otherProgramAppends(R"(["C5", "ZACARIAS", "Calle 5", "Norte", "Leon", "37000"])");
         }},
        {"another opener of the file",
         [this] {
             auto other = dbase::Table::open(path());
             const std::size_t row = other.appendBlank();
             other.setValue(row, kCliente, std::string("C5"));
             other.setValue(row, kNombre, std::string("ZACARIAS"));
         }},
    };
    for (const auto& a : appenders) {
        SCOPED_TRACE(a.name);
        fresh();
        // The miss comes first, so the later hit can only come from the appended record: four rows
        // before, the newcomer at row 4.
        ASSERT_FALSE(table->locate("nombre", "ZACARIAS"));
        a.append();
        EXPECT_TRUE(table->locate("nombre", "ZACARIAS"));
        EXPECT_EQ(name(), "ZACARIAS");
        EXPECT_EQ(table->currentRow(), 4u);
        EXPECT_EQ(table->rowCount(), 5u);
        EXPECT_TRUE(wasHeard("rows"));
    }
}

// The grid shows the new rows, but a search that finds nothing moves nothing.
TEST_F(OtherPrograms, ASearchThatFindsNothingKeepsTheCurrentRecord) {
    table->moveTo(2);
    otherProgramAppends(R"(["C5", "ZACARIAS", "Calle 5", "Norte", "Leon", "37000"])");
    heard.clear();
    EXPECT_FALSE(table->locate("nombre", "ZZZ"));
    EXPECT_EQ(name(), "MARIA");
    EXPECT_EQ(table->currentRow(), 2u);
    EXPECT_EQ(table->rowCount(), 5u);
    EXPECT_TRUE(wasHeard("rows"));
}

TEST_F(OtherPrograms, RefreshTakesInDeletionsAndTheCurrentRecordStaysCurrent) {
    // Deleting ANA moves MARIA from row 2 to row 1. Deleting MARIA herself leaves ANA, LUIS,
    // PEDRO, so row 2 now shows PEDRO. Deleting PEDRO at row 3 leaves no next row, and the current
    // record falls back to MARIA at row 2.
    const struct {
        const char* name;
        std::size_t currentRow;
        int deleted; // record number, from 1
        const char* currentAfter;
        std::size_t rowAfter;
    } cases[] = {
        {"a record before the current one", 2, 1, "MARIA", 1},
        {"a record after the current one", 1, 4, "LUIS", 1},
        {"the current record: the next one follows", 2, 3, "PEDRO", 2},
        {"the current and last record: the one before", 3, 4, "MARIA", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        table->moveTo(c.currentRow);
        otherProgramDeletes(c.deleted);
        heard.clear();
        // Tell::Nobody does not silence the observer: both "rows" and "current" are expected
        // below, even where the current row keeps its number.
        EXPECT_TRUE(table->takeInFileChanges(CustomerTable::Tell::Nobody));
        EXPECT_EQ(table->rowCount(), 3u);
        EXPECT_EQ(name(), c.currentAfter);
        EXPECT_EQ(table->currentRow(), c.rowAfter);
        EXPECT_TRUE(wasHeard("rows"));
        EXPECT_TRUE(wasHeard("current"));
    }
}

TEST_F(OtherPrograms, RefreshWithNothingNewTellsTheGridNothing) {
    table->moveTo(1);
    heard.clear();
    EXPECT_FALSE(table->takeInFileChanges(CustomerTable::Tell::Nobody));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(name(), "LUIS");
}

// The edit stays on its row until it is written; the search that writes it then finds what the
// other program appended.
TEST_F(OtherPrograms, RefreshLeavesAPendingChangeAlone) {
    table->moveTo(1);
    table->setFieldValue(kNombre, std::string("LUISA"));
    otherProgramAppends(R"(["C5", "ZACARIAS", "Calle 5", "Norte", "Leon", "37000"])");
    // With an edit pending the call reports no change and leaves the count at 4, though the file
    // already holds 5 records.
    EXPECT_FALSE(table->takeInFileChanges(CustomerTable::Tell::Nobody));
    EXPECT_EQ(table->state(), CustomerTable::State::Edit);
    EXPECT_EQ(table->rowCount(), 4u);
    EXPECT_EQ(name(), "LUISA");

    EXPECT_TRUE(table->locate("nombre", "ZACARIAS"));
    const auto records = testing::dumpTable(path());
    ASSERT_EQ(records.size(), 5u);
    // Column 0 of a dumped record is the deletion flag and column 1 the code, so the name is
    // column 2.
    EXPECT_EQ(records[1][2], "LUISA");
}

} // namespace
} // namespace marbete
