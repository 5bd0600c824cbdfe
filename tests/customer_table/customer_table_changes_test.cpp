// Changes through `CustomerTable`: when a pending change reaches the file, what abandoning it
// leaves, and what the grid is told. python3-dbf reads the file back after each change.

#include "customer_table_support.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marbete {
namespace {

using testing::dumpTable;
using testing::makeTable;
using testing::ScratchDir;

// These tests drive a CustomerTable over a scratch file of four customers and compare what the
// table reports with what the file holds. The fixture rebuilds file and table in fresh() and keeps
// the starting contents twice, as a dump for naming the expected differences and as raw bytes for
// proving that nothing was written. A test edits through the table, ends the edit by posting,
// cancelling or leaving the record, then reads the file back past the table. The constants are
// zero-based positions in the rows given to makeTable, so kCodpos = 5 is the "72000" of the first
// row.
constexpr std::size_t kCliente = 0, kNombre = 1, kCodpos = 5;

// The dumped value of a field: the deletion flag comes first.
constexpr std::size_t column(std::size_t field) {
    // column(kNombre) is 2: in {"-", "C5", "ROSA", ...} element 0 is the flag, "-" for a live
    // record and "*" for a deleted one.
    return field + 1;
}

// Each case of a table of cases starts again from fresh() with a new file.
class Changes : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    // The old table goes before its directory is replaced, because destroying a table with a
    // pending change writes that change and the file must still be there.
    void fresh() {
        table.reset();
        dir = std::make_unique<ScratchDir>();
        makeTable(path(), testing::kCustomerSpec,
                  R"([["C1", "ANA", "Calle 1", "Centro", "Puebla", "72000"],
                      ["C2", "LUIS", "Calle 2", "Roma", "Mexico", "06700"],
                      ["C3", "MARIA", "Calle 3", "Juarez", "Mexico", "06600"],
                      ["C4", "PEDRO", "Calle 4", "Centro", "Toluca", "50000"]])");
        // Both baselines are taken before the table opens, so a write made by merely opening it
        // would show up as a difference too.
        original = dumpTable(path());
        originalBytes = dbase::testing::readBytes(path());
        table = std::make_unique<CustomerTable>();
        table->open(dir->path());
    }

    std::filesystem::path path() const { return *dir / "CLIENTES.dbf"; }
    std::string name() const { return testing::shown(table->fieldValue("nombre")); }
    // Stricter than comparing dumps: the header bytes count as well, so a touched record count or
    // update date fails the check even when the records read the same.
    bool fileUnchanged() const { return dbase::testing::readBytes(path()) == originalBytes; }

    // Declared before the table, and so destroyed after it: a change still pending when a test
    // ends has a directory to be written into.
    std::unique_ptr<ScratchDir> dir;
    std::vector<testing::DumpedRecord> original;
    std::string originalBytes;
    std::unique_ptr<CustomerTable> table;
};

TEST_F(Changes, EditIsWrittenWhenTheCursorLeavesTheRecord) {
    const struct {
        const char* name;
        // Takes the owning pointer by reference so that the last case can destroy the table
        // itself; the others only call through it.
        std::function<void(std::unique_ptr<CustomerTable>&)> leave;
    } cases[] = {
        {"search that finds", [](auto& t) { t->locate("nombre", "PEDRO"); }},
        {"search that finds nothing", [](auto& t) { t->locate("nombre", "ZAPATA"); }},
        {"search for a missing field",
         [](auto& t) { EXPECT_THROW(t->locate("codigo", "C"), EDatabaseError); }},
        {"move to another row", [](auto& t) { t->moveTo(3); }},
        {"insert", [](auto& t) { t->insert(); }},
        {"append", [](auto& t) { t->append(); }},
        {"close", [](auto& t) { t->close(); }},
        {"end of the program", [](auto& t) { t.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        table->moveTo(1);
        table->setFieldValue(kNombre, std::string("LUISA"));
        table->moveTo(1); // staying on the record keeps the change pending
        EXPECT_EQ(table->state(), CustomerTable::State::Edit);
        EXPECT_EQ(name(), "LUISA");
        // The pending value shows both through the current record and through the grid's access by
        // row, while the file still holds LUIS.
        EXPECT_EQ(table->valueAt(1, kNombre), FieldValue(std::string("LUISA")));
        EXPECT_TRUE(fileUnchanged());

        // The case that names a missing field throws, yet its edit must be in the file afterwards:
        // a failed search does not cost the operator the change.
        c.leave(table);
        // The whole dump is compared, so the insert and append cases also prove that the blank
        // record they begin has not reached the file: four records, one name changed.
        auto expected = original;
        expected[1][column(kNombre)] = "LUISA";
        EXPECT_EQ(dumpTable(path()), expected);
    }
}

TEST_F(Changes, CancelAbandonsTheEdit) {
    table->moveTo(2);
    table->setFieldValue(kNombre, std::string("MARTA"));
    table->setFieldValue(kCodpos, std::string("11111"));
    EXPECT_TRUE(table->isModified());
    table->cancel();
    EXPECT_EQ(table->state(), CustomerTable::State::Browse);
    EXPECT_EQ(name(), "MARIA");
    // Leaving the record would write anything still pending, so this search shows that cancel()
    // dropped both typed fields and did not just hide them.
    table->locate("nombre", "PEDRO");
    EXPECT_TRUE(fileUnchanged());
}

TEST_F(Changes, OnlyTypedFieldsAreWritten) {
    table->moveTo(1);
    table->setFieldValue(kNombre, std::string("LUISA"));
    // Another workstation changes another field of the same record meanwhile.
    {
        // A second table on the same file plays the other workstation. It posts after the first
        // has typed but before the first posts; writing the whole record from the earlier contents
        // would put 06700 back over 99999.
        CustomerTable other;
        other.open(dir->path());
        other.moveTo(1);
        other.setFieldValue(kCodpos, std::string("99999"));
        other.post();
    }
    table->post();
    auto expected = original;
    expected[1][column(kNombre)] = "LUISA";
    expected[1][column(kCodpos)] = "99999";
    EXPECT_EQ(dumpTable(path()), expected);
}

TEST_F(Changes, NewRecordAbandonedLeavesTheFileAsItWas) {
    const struct {
        const char* name;
        std::function<void()> abandon;
        // Name of the customer current afterwards, starting from LUIS at row 1; null where the
        // table is closed and has no current record to ask for.
        const char* currentAfter;
    } cases[] = {
        {"insert then cancel",
         [&] {
             table->insert();
             table->cancel();
         },
         "LUIS"},
        {"unchanged insert left by a move",
         [&] {
             table->insert();
             // The row is counted with the blank one still in place: ANA, new, LUIS, MARIA, PEDRO.
             // Dropping the blank row first and then going to 3 would land on PEDRO.
             table->moveTo(3); // the row below the new one: MARIA's
         },
         "MARIA"},
        {"unchanged append left by a search",
         [&] {
             table->append();
             EXPECT_TRUE(table->locate("nombre", "AN"));
         },
         "ANA"},
        {"typed insert then cancel",
         [&] {
             table->insert();
             table->setFieldValue(kCliente, std::string("C9"));
             table->cancel();
         },
         "LUIS"},
        {"delete while inserting",
         [&] {
             table->append();
             // Deleting a record that was never written only abandons it: no record in the file
             // gets flagged, and the cursor returns to LUIS.
             table->deleteRecord();
         },
         "LUIS"},
        {"unchanged insert at the end of the program",
         [&] {
             table->insert();
             table->close();
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        table->moveTo(1);
        c.abandon();
        EXPECT_TRUE(fileUnchanged());
        if (c.currentAfter) {
            EXPECT_EQ(table->state(), CustomerTable::State::Browse);
            EXPECT_EQ(table->rowCount(), 4u);
            EXPECT_EQ(name(), c.currentAfter);
        }
    }
}

TEST_F(Changes, InsertedRecordStandsAtItsRowUntilWrittenAtTheEnd) {
    table->moveTo(1);
    table->insert();
    EXPECT_EQ(table->state(), CustomerTable::State::Insert);
    EXPECT_EQ(table->rowCount(), 5u);
    EXPECT_EQ(table->currentRow(), 1u);
    EXPECT_EQ(table->valueAt(0, kNombre), FieldValue(std::string("ANA")));
    // An untyped field of a new record is NoValue, not an empty string; once written, it reads
    // back from the file as "".
    EXPECT_EQ(table->valueAt(1, kNombre), FieldValue(NoValue{}));
    EXPECT_EQ(table->valueAt(2, kNombre), FieldValue(std::string("LUIS")));
    EXPECT_EQ(table->fieldValue("nombre"), FieldValue(NoValue{}));

    table->setFieldValue(kCliente, std::string("C5"));
    table->setFieldValue(kNombre, std::string("ROSA"));
    EXPECT_EQ(table->valueAt(1, kNombre), FieldValue(std::string("ROSA")));
    EXPECT_EQ(name(), "ROSA");
    EXPECT_TRUE(fileUnchanged());

    // Leaving the record writes it. The file takes new records at its end, so ROSA goes from row 1
    // to row 4 and the row count stays 5.
    table->moveTo(0);
    EXPECT_EQ(name(), "ANA");
    EXPECT_EQ(table->rowCount(), 5u);
    EXPECT_EQ(table->valueAt(4, kNombre), FieldValue(std::string("ROSA")));
    auto expected = original;
    expected.push_back({"-", "C5", "ROSA", "", "", "", ""});
    EXPECT_EQ(dumpTable(path()), expected);
}

TEST_F(Changes, AppendedRecordIsWrittenByPost) {
    table->append();
    EXPECT_EQ(table->currentRow(), 4u);
    table->setFieldValue(kCliente, std::string("C5"));
    table->setFieldValue(kNombre, std::string("ROSA"));
    table->setFieldValue(kCodpos, std::string("01000"));
    table->post();
    EXPECT_EQ(table->state(), CustomerTable::State::Browse);
    EXPECT_EQ(table->currentRow(), 4u);
    EXPECT_EQ(name(), "ROSA");
    auto expected = original;
    expected.push_back({"-", "C5", "ROSA", "", "", "", "01000"});
    EXPECT_EQ(dumpTable(path()), expected);

    // Posting a new record the operator left blank writes it all the same.
    table->append();
    // An explicit post differs here from leaving by a move or a search, which drops a new record
    // nobody typed into.
    table->post();
    expected.push_back({"-", "", "", "", "", "", ""});
    EXPECT_EQ(dumpTable(path()), expected);
}

TEST_F(Changes, EditingAnEmptyTableStartsItsFirstRecord) {
    ScratchDir emptyDir;
    makeTable(emptyDir / "CLIENTES.dbf", testing::kCustomerSpec, "[]");
    CustomerTable empty;
    empty.open(emptyDir.path());
    // With no current record there is nothing to delete, whereas typing, just below, begins a new
    // record at row 0.
    EXPECT_THROW(empty.deleteRecord(), EDatabaseError);
    empty.setFieldValue(kNombre, std::string("ANA"));
    EXPECT_EQ(empty.state(), CustomerTable::State::Insert);
    EXPECT_EQ(empty.currentRow(), 0u);
    // The search can find "AN" only because it writes the pending record first and then looks
    // through the rows.
    EXPECT_TRUE(empty.locate("nombre", "AN"));
    EXPECT_EQ(dumpTable(emptyDir / "CLIENTES.dbf"),
              (std::vector<testing::DumpedRecord>{{"-", "", "ANA", "", "", "", ""}}));
}

TEST_F(Changes, DeleteIsWrittenAtOnce) {
    const struct {
        const char* name;
        std::size_t row;
        bool editing;
        // The following record takes the deleted one's row, so deleting row 1 leaves MARIA there;
        // after the last row there is none, and the cursor falls back to the one before, again
        // MARIA.
        const char* currentAfter;
    } cases[] = {
        {"a middle record", 1, false, "MARIA"},
        {"the last record", 3, false, "MARIA"},
        {"a record being edited, whose edit is dropped", 1, true, "MARIA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        table->moveTo(c.row);
        if (c.editing) {
            table->setFieldValue(kNombre, std::string("CAMBIADO"));
        }
        table->deleteRecord();
        EXPECT_EQ(table->state(), CustomerTable::State::Browse);
        EXPECT_EQ(table->rowCount(), 3u);
        EXPECT_EQ(name(), c.currentAfter);
        auto expected = original;
        // Deletion only flags the record, whose fields stay in the file. In the editing case the
        // name must therefore still read LUIS, not CAMBIADO.
        expected[c.row][0] = "*";
        EXPECT_EQ(dumpTable(path()), expected);
    }
    // The last case left three live records; these calls remove them, each acting on the record
    // the previous deletion made current.
    table->deleteRecord();
    table->deleteRecord();
    table->deleteRecord();
    EXPECT_EQ(table->currentRow(), std::nullopt);
    try {
        table->deleteRecord();
        ADD_FAILURE() << "deleted from an empty table";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Table1: Cannot perform this operation on an empty dataset");
    }
}

// A value the file cannot hold is refused by the engine with the change kept for mending; a new
// record refused after it was appended is deleted again, so no half-written record shows.
TEST_F(Changes, RefusedValueKeepsThePendingChange) {
    table->moveTo(2);
    table->setFieldValue(kCodpos, std::string("123456"));
    // The search has to write the change first, and the refusal stops it there: the cursor stays
    // on row 2 with the edit open to be corrected.
    EXPECT_THROW(table->locate("nombre", "ANA"), EDBEngineError);
    EXPECT_EQ(table->state(), CustomerTable::State::Edit);
    EXPECT_EQ(table->currentRow(), 2u);
    table->setFieldValue(kCodpos, std::string("12345"));
    table->post();

    table->append();
    table->setFieldValue(kNombre, std::string("ROSA"));
    table->setFieldValue(kCodpos, std::string("123456"));
    try {
        table->post();
        ADD_FAILURE() << "written";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("CODPOS"), std::string::npos) << e.message();
    }
    EXPECT_EQ(table->state(), CustomerTable::State::Insert);
    // Four written records and the refused one, still shown as the pending row.
    EXPECT_EQ(table->rowCount(), 5u);
    EXPECT_EQ(table->fieldValue("nombre"), FieldValue(std::string("ROSA")));
    auto expected = original;
    expected[2][column(kCodpos)] = "12345";
    // Leaves out flagged records, since the refused append may remain in the file as a deleted
    // one, which the operator does not see.
    auto visible = [](std::vector<testing::DumpedRecord> records) {
        std::erase_if(records, [](const auto& r) { return r[0] == "*"; });
        return records;
    };
    EXPECT_EQ(visible(dumpTable(path())), expected);

    table->setFieldValue(kCodpos, std::string("01000"));
    table->post();
    expected.push_back({"-", "", "ROSA", "", "", "", "01000"});
    EXPECT_EQ(visible(dumpTable(path())), expected);
    // Still 5 after the second attempt, so a leftover of the first is not counted as a row.
    EXPECT_EQ(table->rowCount(), 5u);
}

TEST_F(Changes, FailureToWriteAtTheEndGoesToStandardError) {
    dbase::testing::writeBytes(*dir / "clientes.cdx", std::string(512, '\0'));
    // A table of its own, opened once the unreadable index is in place; the fixture's table was
    // opened before that file existed.
    CustomerTable indexed;
    indexed.open(dir->path());
    indexed.moveTo(1);
    indexed.setFieldValue(kNombre, std::string("LUISA"));
    ::testing::internal::CaptureStderr();
    // Closing has no caller to mend the value, so the refusal is reported instead of thrown and
    // the table closes all the same.
    indexed.close();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(report.starts_with("Table1: ")) << report;
    EXPECT_NE(report.find("clientes.cdx"), std::string::npos) << report;
    EXPECT_FALSE(indexed.isOpen());
    EXPECT_TRUE(fileUnchanged());
}

// What the grid hears: it repaints a row, reloads the rows, or follows the current record.
TEST_F(Changes, ObserverHearsWhatTheGridMustRedraw) {
    std::vector<std::string> heard;
    table->setObserver({
        [&] { heard.push_back("rows"); },
        [&](std::size_t row) { heard.push_back("row " + std::to_string(row)); },
        [&] { heard.push_back("current"); },
        [&] { heard.push_back("rows added"); },
        {},
    });
    // The steps build on one another and must keep this order: the search puts the cursor on row
    // 3, the insert opens its blank record there, and so typing into it is heard as "row 3".
    const struct {
        const char* name;
        std::function<void()> operation;
        std::vector<std::string> mustHear; // each of these, among others
    } cases[] = {
        {"move", [&] { table->moveTo(2); }, {"current"}},
        {"typing", [&] { table->setFieldValue(kNombre, std::string("MARTA")); }, {"row 2"}},
        {"cancel", [&] { table->cancel(); }, {"row 2", "current"}},
        {"search that finds", [&] { table->locate("nombre", "PEDRO"); }, {"current"}},
        {"search that finds nothing", [&] { table->locate("nombre", "ZAPATA"); }, {}},
        {"insert", [&] { table->insert(); }, {"rows", "current"}},
        {"typing into the new record",
         [&] { table->setFieldValue(kCliente, std::string("C5")); },
         {"row 3"}},
        {"post of the new record", [&] { table->post(); }, {"rows", "current"}},
        {"delete", [&] { table->deleteRecord(); }, {"rows", "current"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        c.operation();
        // Neither order nor repetition is checked, and further notices are allowed.
        for (const auto& what : c.mustHear) {
            EXPECT_NE(std::find(heard.begin(), heard.end(), what), heard.end()) << what;
        }
        // An empty list demands silence: a search that finds nothing leaves the cursor where it
        // was, so the grid has nothing to redraw.
        if (c.mustHear.empty()) {
            EXPECT_TRUE(heard.empty());
        }
    }
}

} // namespace
} // namespace marbete
