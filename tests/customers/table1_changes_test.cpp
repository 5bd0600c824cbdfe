// Changes through `Table1`: when a pending change reaches the file, what abandoning it leaves, and
// what the grid is told. python3-dbf reads the file back after each change.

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

constexpr std::size_t kCliente = 0, kNombre = 1, kCodpos = 5;

// The dumped value of a field: the deletion flag comes first.
constexpr std::size_t column(std::size_t field) {
    return field + 1;
}

// Each case of a table of cases starts again from fresh() with a new file.
class Changes : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    void fresh() {
        table.reset();
        dir = std::make_unique<ScratchDir>();
        makeTable(path(), testing::kCustomerSpec,
                  R"([["C1", "ANA", "Calle 1", "Centro", "Puebla", "72000"],
                      ["C2", "LUIS", "Calle 2", "Roma", "Mexico", "06700"],
                      ["C3", "MARIA", "Calle 3", "Juarez", "Mexico", "06600"],
                      ["C4", "PEDRO", "Calle 4", "Centro", "Toluca", "50000"]])");
        original = dumpTable(path());
        originalBytes = dbase::testing::readBytes(path());
        table = std::make_unique<Table1>();
        table->Open(dir->path());
    }

    std::filesystem::path path() const { return *dir / "CLIENTES.dbf"; }
    std::string name() const { return testing::shown(table->GetFieldValue("nombre")); }
    bool fileUnchanged() const { return dbase::testing::readBytes(path()) == originalBytes; }

    std::unique_ptr<ScratchDir> dir;
    std::vector<testing::DumpedRecord> original;
    std::string originalBytes;
    std::unique_ptr<Table1> table;
};

TEST_F(Changes, EditIsWrittenWhenTheCursorLeavesTheRecord) {
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<Table1>&)> leave;
    } cases[] = {
        {"search that finds", [](auto& t) { t->Locate("nombre", "PEDRO"); }},
        {"search that finds nothing", [](auto& t) { t->Locate("nombre", "ZAPATA"); }},
        {"search for a missing field",
         [](auto& t) { EXPECT_THROW(t->Locate("codigo", "C"), EDatabaseError); }},
        {"move to another row", [](auto& t) { t->MoveTo(3); }},
        {"insert", [](auto& t) { t->Insert(); }},
        {"append", [](auto& t) { t->Append(); }},
        {"close", [](auto& t) { t->Close(); }},
        {"end of the program", [](auto& t) { t.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        table->MoveTo(1);
        table->SetFieldValue(kNombre, std::string("LUISA"));
        table->MoveTo(1); // staying on the record keeps the change pending
        EXPECT_EQ(table->GetState(), Table1::State::Edit);
        EXPECT_EQ(name(), "LUISA");
        EXPECT_EQ(table->ValueAt(1, kNombre), FieldValue(std::string("LUISA")));
        EXPECT_TRUE(fileUnchanged());

        c.leave(table);
        auto expected = original;
        expected[1][column(kNombre)] = "LUISA";
        EXPECT_EQ(dumpTable(path()), expected);
    }
}

TEST_F(Changes, CancelAbandonsTheEdit) {
    table->MoveTo(2);
    table->SetFieldValue(kNombre, std::string("MARTA"));
    table->SetFieldValue(kCodpos, std::string("11111"));
    EXPECT_TRUE(table->IsModified());
    table->Cancel();
    EXPECT_EQ(table->GetState(), Table1::State::Browse);
    EXPECT_EQ(name(), "MARIA");
    table->Locate("nombre", "PEDRO");
    EXPECT_TRUE(fileUnchanged());
}

TEST_F(Changes, OnlyTypedFieldsAreWritten) {
    table->MoveTo(1);
    table->SetFieldValue(kNombre, std::string("LUISA"));
    // Another workstation changes another field of the same record meanwhile.
    {
        Table1 other;
        other.Open(dir->path());
        other.MoveTo(1);
        other.SetFieldValue(kCodpos, std::string("99999"));
        other.Post();
    }
    table->Post();
    auto expected = original;
    expected[1][column(kNombre)] = "LUISA";
    expected[1][column(kCodpos)] = "99999";
    EXPECT_EQ(dumpTable(path()), expected);
}

TEST_F(Changes, NewRecordAbandonedLeavesTheFileAsItWas) {
    const struct {
        const char* name;
        std::function<void()> abandon;
        const char* currentAfter;
    } cases[] = {
        {"insert then cancel",
         [&] {
             table->Insert();
             table->Cancel();
         },
         "LUIS"},
        {"unchanged insert left by a move",
         [&] {
             table->Insert();
             table->MoveTo(3); // the row below the new one: MARIA's
         },
         "MARIA"},
        {"unchanged append left by a search",
         [&] {
             table->Append();
             EXPECT_TRUE(table->Locate("nombre", "AN"));
         },
         "ANA"},
        {"typed insert then cancel",
         [&] {
             table->Insert();
             table->SetFieldValue(kCliente, std::string("C9"));
             table->Cancel();
         },
         "LUIS"},
        {"delete while inserting",
         [&] {
             table->Append();
             table->Delete();
         },
         "LUIS"},
        {"unchanged insert at the end of the program",
         [&] {
             table->Insert();
             table->Close();
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        table->MoveTo(1);
        c.abandon();
        EXPECT_TRUE(fileUnchanged());
        if (c.currentAfter) {
            EXPECT_EQ(table->GetState(), Table1::State::Browse);
            EXPECT_EQ(table->RowCount(), 4u);
            EXPECT_EQ(name(), c.currentAfter);
        }
    }
}

TEST_F(Changes, InsertedRecordStandsAtItsRowUntilWrittenAtTheEnd) {
    table->MoveTo(1);
    table->Insert();
    EXPECT_EQ(table->GetState(), Table1::State::Insert);
    EXPECT_EQ(table->RowCount(), 5u);
    EXPECT_EQ(table->CurrentRow(), 1u);
    EXPECT_EQ(table->ValueAt(0, kNombre), FieldValue(std::string("ANA")));
    EXPECT_EQ(table->ValueAt(1, kNombre), FieldValue(NoValue{}));
    EXPECT_EQ(table->ValueAt(2, kNombre), FieldValue(std::string("LUIS")));
    EXPECT_EQ(table->GetFieldValue("nombre"), FieldValue(NoValue{}));

    table->SetFieldValue(kCliente, std::string("C5"));
    table->SetFieldValue(kNombre, std::string("ROSA"));
    EXPECT_EQ(table->ValueAt(1, kNombre), FieldValue(std::string("ROSA")));
    EXPECT_EQ(name(), "ROSA");
    EXPECT_TRUE(fileUnchanged());

    table->MoveTo(0);
    EXPECT_EQ(name(), "ANA");
    EXPECT_EQ(table->RowCount(), 5u);
    EXPECT_EQ(table->ValueAt(4, kNombre), FieldValue(std::string("ROSA")));
    auto expected = original;
    expected.push_back({"-", "C5", "ROSA", "", "", "", ""});
    EXPECT_EQ(dumpTable(path()), expected);
}

TEST_F(Changes, AppendedRecordIsWrittenByPost) {
    table->Append();
    EXPECT_EQ(table->CurrentRow(), 4u);
    table->SetFieldValue(kCliente, std::string("C5"));
    table->SetFieldValue(kNombre, std::string("ROSA"));
    table->SetFieldValue(kCodpos, std::string("01000"));
    table->Post();
    EXPECT_EQ(table->GetState(), Table1::State::Browse);
    EXPECT_EQ(table->CurrentRow(), 4u);
    EXPECT_EQ(name(), "ROSA");
    auto expected = original;
    expected.push_back({"-", "C5", "ROSA", "", "", "", "01000"});
    EXPECT_EQ(dumpTable(path()), expected);

    // Posting a new record the operator left blank writes it all the same.
    table->Append();
    table->Post();
    expected.push_back({"-", "", "", "", "", "", ""});
    EXPECT_EQ(dumpTable(path()), expected);
}

TEST_F(Changes, EditingAnEmptyTableStartsItsFirstRecord) {
    ScratchDir emptyDir;
    makeTable(emptyDir / "CLIENTES.dbf", testing::kCustomerSpec, "[]");
    Table1 empty;
    empty.Open(emptyDir.path());
    EXPECT_THROW(empty.Delete(), EDatabaseError);
    empty.SetFieldValue(kNombre, std::string("ANA"));
    EXPECT_EQ(empty.GetState(), Table1::State::Insert);
    EXPECT_EQ(empty.CurrentRow(), 0u);
    EXPECT_TRUE(empty.Locate("nombre", "AN"));
    EXPECT_EQ(dumpTable(emptyDir / "CLIENTES.dbf"),
              (std::vector<testing::DumpedRecord>{{"-", "", "ANA", "", "", "", ""}}));
}

TEST_F(Changes, DeleteIsWrittenAtOnce) {
    const struct {
        const char* name;
        std::size_t row;
        bool editing;
        const char* currentAfter;
    } cases[] = {
        {"a middle record", 1, false, "MARIA"},
        {"the last record", 3, false, "MARIA"},
        {"a record being edited, whose edit is dropped", 1, true, "MARIA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        table->MoveTo(c.row);
        if (c.editing)
            table->SetFieldValue(kNombre, std::string("CAMBIADO"));
        table->Delete();
        EXPECT_EQ(table->GetState(), Table1::State::Browse);
        EXPECT_EQ(table->RowCount(), 3u);
        EXPECT_EQ(name(), c.currentAfter);
        auto expected = original;
        expected[c.row][0] = "*";
        EXPECT_EQ(dumpTable(path()), expected);
    }
    table->Delete();
    table->Delete();
    table->Delete();
    EXPECT_EQ(table->CurrentRow(), std::nullopt);
    try {
        table->Delete();
        ADD_FAILURE() << "deleted from an empty table";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Table1: Cannot perform this operation on an empty dataset");
    }
}

// A value the file cannot hold is refused by the engine with the change kept for mending; a new
// record refused after it was appended is deleted again, so no half-written record shows.
TEST_F(Changes, RefusedValueKeepsThePendingChange) {
    table->MoveTo(2);
    table->SetFieldValue(kCodpos, std::string("123456"));
    EXPECT_THROW(table->Locate("nombre", "ANA"), EDBEngineError);
    EXPECT_EQ(table->GetState(), Table1::State::Edit);
    EXPECT_EQ(table->CurrentRow(), 2u);
    table->SetFieldValue(kCodpos, std::string("12345"));
    table->Post();

    table->Append();
    table->SetFieldValue(kNombre, std::string("ROSA"));
    table->SetFieldValue(kCodpos, std::string("123456"));
    try {
        table->Post();
        ADD_FAILURE() << "written";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("CODPOS"), std::string::npos) << e.message();
    }
    EXPECT_EQ(table->GetState(), Table1::State::Insert);
    EXPECT_EQ(table->RowCount(), 5u);
    EXPECT_EQ(table->GetFieldValue("nombre"), FieldValue(std::string("ROSA")));
    auto expected = original;
    expected[2][column(kCodpos)] = "12345";
    auto visible = [](std::vector<testing::DumpedRecord> records) {
        std::erase_if(records, [](const auto& r) { return r[0] == "*"; });
        return records;
    };
    EXPECT_EQ(visible(dumpTable(path())), expected);

    table->SetFieldValue(kCodpos, std::string("01000"));
    table->Post();
    expected.push_back({"-", "", "ROSA", "", "", "", "01000"});
    EXPECT_EQ(visible(dumpTable(path())), expected);
    EXPECT_EQ(table->RowCount(), 5u);
}

TEST_F(Changes, FailureToWriteAtTheEndGoesToStandardError) {
    dbase::testing::writeBytes(*dir / "clientes.cdx", std::string(512, '\0'));
    Table1 indexed;
    indexed.Open(dir->path());
    indexed.MoveTo(1);
    indexed.SetFieldValue(kNombre, std::string("LUISA"));
    ::testing::internal::CaptureStderr();
    indexed.Close();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(report.starts_with("Table1: ")) << report;
    EXPECT_NE(report.find("clientes.cdx"), std::string::npos) << report;
    EXPECT_EQ(indexed.GetState(), Table1::State::Inactive);
    EXPECT_TRUE(fileUnchanged());
}

// What the grid hears: it repaints a row, reloads the rows, or follows the current record.
TEST_F(Changes, ObserverHearsWhatTheGridMustRedraw) {
    std::vector<std::string> heard;
    table->SetObserver({
        [&] { heard.push_back("rows"); },
        [&](std::size_t row) { heard.push_back("row " + std::to_string(row)); },
        [&] { heard.push_back("current"); },
    });
    const struct {
        const char* name;
        std::function<void()> operation;
        std::vector<std::string> mustHear; // each of these, among others
    } cases[] = {
        {"move", [&] { table->MoveTo(2); }, {"current"}},
        {"typing", [&] { table->SetFieldValue(kNombre, std::string("MARTA")); }, {"row 2"}},
        {"cancel", [&] { table->Cancel(); }, {"row 2", "current"}},
        {"search that finds", [&] { table->Locate("nombre", "PEDRO"); }, {"current"}},
        {"search that finds nothing", [&] { table->Locate("nombre", "ZAPATA"); }, {}},
        {"insert", [&] { table->Insert(); }, {"rows", "current"}},
        {"typing into the new record",
         [&] { table->SetFieldValue(kCliente, std::string("C5")); },
         {"row 3"}},
        {"post of the new record", [&] { table->Post(); }, {"rows", "current"}},
        {"delete", [&] { table->Delete(); }, {"rows", "current"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        c.operation();
        for (const auto& what : c.mustHear)
            EXPECT_NE(std::find(heard.begin(), heard.end(), what), heard.end()) << what;
        if (c.mustHear.empty()) {
            EXPECT_TRUE(heard.empty());
        }
    }
}

} // namespace
} // namespace marbete
