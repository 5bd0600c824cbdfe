// `CustomerTable` over customer tables written by python3-dbf: opening, the current record, the
// partial-key search and reading fields by name.

#include "customer_table_support.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace marbete {
namespace {

using testing::dumpTable;
using testing::makeTable;
using testing::ScratchDir;

// Exercises opening, moving, searching, typed reading, stepwise counting and refused changes on
// real table files in scratch directories. Most tables are written by python3-dbf; the engine
// writes the big ones and the one with leading blanks. A test opens the directory, places the
// current record where a wrong move would show, acts, and then reads back the row, the value or
// the error's class and message. A failed or fruitless search must leave the current record alone,
// so many cases start on a row other than the expected one. Tests of refused changes also compare
// dumps of the file from before and after.
std::string text(const FieldValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) {
        return *s;
    }
    // A value of another type gives a text that matches no expected one, so the comparison fails
    // with a readable message instead of a thrown variant error.
    return "(not a text)";
}

// Stored in code page 850, so that a search for an accented name must be converted from 1252.
// Record 3 is deleted. Visible rows: C001 C002 C003 C005 C006.
class CustomerTableTest : public ::testing::Test {
protected:
    // The list "4" marks C004 as deleted, so row and record numbers part after the third customer:
    // row 3 is C005 and row 4 is C006. The records are passed as UTF-8, stored in code page 850
    // and read back by the table in 1252.
    void SetUp() override {
        makeTable(dir / "CLIENTES.dbf", testing::kCustomerSpec,
                  R"([["C001", "garcia lopez juan", "Calle 1 num 10", "Centro", "Puebla", "72000"],
                      ["C002", "GARCIA LOPEZ ANA", "Av. Reforma 22", "Juarez", "Mexico", "06600"],
                      ["C003", "GARCIA", "Calle 3", "Roma", "Mexico", "06700"],
                      ["C004", "GARZA BORRADO", "x", "x", "x", "00000"],
                      ["C005", "NUÑEZ PEÑA MARÍA", "Calle Ñ 5", "Del Valle", "Mérida", "97000"],
                      ["C006", "PEREZ", "Calle sin numero", "", "Toluca", "50000"]])",
                  "db3", "cp850", "4");
        table.open(dir.path());
    }

    std::string currentCode() const { return text(table.fieldValue("cliente")); }

    ScratchDir dir;
    CustomerTable table;
};

TEST_F(CustomerTableTest, OpensOnTheFirstRecordInBrowseState) {
    EXPECT_EQ(table.state(), CustomerTable::State::Browse);
    EXPECT_EQ(table.rowCount(), 5u);
    EXPECT_EQ(table.currentRow(), 0u);
    EXPECT_EQ(currentCode(), "C001");
    EXPECT_FALSE(table.isReadOnly());
}

struct PrefixCase {
    const char* name;
    const char* field;
    const char* text;  // code page 1252
    const char* found; // CLIENTE of the record found, nullptr for no match
};

// Every search starts on the last record, so a search that finds nothing must leave it there.
TEST_F(CustomerTableTest, CharacterKeysMatchByPrefixWithLetterCaseSignificant) {
    // The first match from the top wins: "GARCIA" fits C002 and C003 and gives C002, while C001 is
    // passed over for its lower case. The text that is too long for the field has 42 characters
    // against a width of 40; cutting it to the width or ignoring the excess must not turn it into
    // a match. "GARZA" would fit only the deleted C004.
    const PrefixCase cases[] = {
        {"capitals skip the lower-case record", "nombre", "GARCIA", "C002"},
        {"longer prefix", "nombre", "GARCIA LOPEZ A", "C002"},
        {"lower case finds lower case", "nombre", "garcia", "C001"},
        {"mixed case matches nothing", "nombre", "Garcia", nullptr},
        {"text longer than the value", "nombre", "GARCIA LOPEZ ANA MARIA", nullptr},
        {"text longer than the field", "nombre", "GARCIA LOPEZ ANA 0123456789012345678901234",
         nullptr},
        {"deleted record is hidden", "nombre", "GARZA", nullptr},
        {"accented letters converted", "nombre",
         "NU\xD1"
         "EZ PE\xD1"
         "A",
         "C005"},
        {"unaccented spelling differs", "nombre", "NUNEZ", nullptr},
        {"blank inside the text", "nombre", "GARCIA ", "C002"},
        {"code prefix", "cliente", "C00", "C001"},
        {"whole code", "cliente", "C005", "C005"},
        {"field name in capitals", "NOMBRE", "PER", "C006"},
        {"field name in mixed case", "Poblacion", "M\xE9rida", "C005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 4 is the last one, so a hit on C001 or C002 also shows that the search does not
        // begin at the current record.
        table.moveTo(4);
        const bool found = table.locate(c.field, c.text);
        EXPECT_EQ(found, c.found != nullptr);
        // C006 is both the starting row and the answer for "PER", so only the returned flag tells
        // that hit from a miss.
        EXPECT_EQ(currentCode(), c.found ? c.found : "C006");
    }
}

TEST_F(CustomerTableTest, SearchMovesOnlyWhenSomethingMatches) {
    ASSERT_TRUE(table.locate("nombre", "GARCIA"));
    EXPECT_EQ(table.currentRow(), 1u);
    // A miss after a hit has to keep row 1, the row found before, and not fall back to the first
    // or last row.
    EXPECT_FALSE(table.locate("nombre", "ZAPATA"));
    EXPECT_EQ(table.currentRow(), 1u);
    EXPECT_EQ(text(table.fieldValue("nombre")), "GARCIA LOPEZ ANA");
}

TEST_F(CustomerTableTest, FieldNamesIgnoreLetterCase) {
    table.moveTo(3);
    for (const char* name : {"nombre", "NOMBRE", "NoMbRe"}) {
        SCOPED_TRACE(name);
        // The literal is cut after each accented letter because a hex escape takes in every hex
        // digit that follows: "\xD1E" would be read as one number. The bytes are code page 1252,
        // although the file stores 850.
        EXPECT_EQ(table.fieldValue(name), FieldValue(std::string("NU\xD1"
                                                                 "EZ PE\xD1"
                                                                 "A MAR\xCD"
                                                                 "A")));
        EXPECT_EQ(table.fieldIndex(name), 1u);
    }
}

TEST_F(CustomerTableTest, MissingFieldIsReportedWithTheComponentName) {
    table.moveTo(2);
    // Reading and searching look the name up in the same way, so both must fail with the same
    // message, and the search must fail before it moves anything.
    const std::function<void()> operations[] = {
        [&] { table.fieldValue("codigo"); },
        [&] { table.locate("codigo", "C"); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "no failure";
        } catch (const EDatabaseError& e) {
            // The handler would also catch a derived class, so the class name is checked as well.
            EXPECT_EQ(e.className(), "EDatabaseError");
            EXPECT_EQ(e.message(), "Table1: Field 'codigo' not found");
        }
        EXPECT_EQ(table.currentRow(), 2u);
    }
    // The message begins with the name given to the constructor, or "Table1" when none is given.
    // The field name is quoted as the caller typed it, here with its capital C.
    CustomerTable named("Tabla");
    named.open(dir.path());
    try {
        named.fieldValue("Codigo");
        ADD_FAILURE() << "no failure";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Tabla: Field 'Codigo' not found");
    }
}

// Numeric keys: the search text is converted to the field's kind of number and compared whole.
class NumericKeys : public ::testing::Test {
protected:
    // Two tables are made once for the whole suite, because each one costs a run of the Python
    // tool and the cases only read them. Both files are called CLIENTES.dbf, so each needs a
    // directory of its own. The last record of each is named ULTIMO and serves as the starting row
    // of every case.
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        std::filesystem::create_directory(dir->path() / "db3");
        std::filesystem::create_directory(dir->path() / "vfp");
        makeTable(dir->path() / "db3" / "CLIENTES.dbf",
                  "CLIENTE N(6,0); CHICO N(4,0); PRECIO N(10,2); NOMBRE C(20); ALTA D",
                  R"([[123, 77, 12.5, "UNO", "2024-01-02"], [-5, -12, 0.1, "DOS", null],
                      [456, 9999, 1234567.89, "TRES", null], [1, 1, 1, "ULTIMO", null]])");
        makeTable(dir->path() / "vfp" / "CLIENTES.dbf",
                  "ENTERO I null; MONTO Y null; REAL B null; NOMBRE C(20)",
                  R"([[2147483646, 1234.5678, 0.25, "UNO"], [-7, -3.5, -1.5, "DOS"],
                      [null, null, null, "NULOS"], [0, 0, 0, "ULTIMO"]])",
                  "vfp");
    }
    static void TearDownTestSuite() { delete dir; }
    static ScratchDir* dir;
};
ScratchDir* NumericKeys::dir = nullptr;

// A row describes one of three outcomes: a hit (found is set), a miss (found and failureClass are
// both null), or a conversion error (failureClass and message are set).
struct NumericCase {
    const char* table; // "db3" or "vfp"
    const char* field;
    const char* text;
    const char* found;        // NOMBRE of the record found, nullptr when none or failing
    const char* failureClass; // nullptr when the search runs
    const char* message;
};

constexpr const char* kConvert = "EConvertError";
constexpr const char* kDatabase = "EDatabaseError";

TEST_F(NumericKeys, SearchTextIsConvertedToTheFieldsNumber) {
    // Hexadecimal is accepted for integers: $7B is 7*16+11 = 123 and 0x1C8 is 256+192+8 = 456.
    // Numbers match whole, so "12" does not find 123. Integers allow blanks in front but not
    // behind, while floating point allows both. The width of a field decides its range: N(4,0)
    // takes -32768 to 32767 and fails differently beyond that, while N(6,0) refuses 99999999999 as
    // no integer. Error texts are UTF-8, so the byte D1 comes back as C3 91.
    const NumericCase cases[] = {
        // N(6,0): an integer field
        {"db3", "cliente", "123", "UNO", nullptr, nullptr},
        {"db3", "cliente", "  123", "UNO", nullptr, nullptr},
        {"db3", "cliente", "+123", "UNO", nullptr, nullptr},
        {"db3", "cliente", "-5", "DOS", nullptr, nullptr},
        {"db3", "cliente", "$7B", "UNO", nullptr, nullptr},
        {"db3", "cliente", "0x1C8", "TRES", nullptr, nullptr},
        {"db3", "cliente", "12", nullptr, nullptr, nullptr},
        {"db3", "cliente", "123 ", nullptr, kConvert, "'123 ' is not a valid integer value"},
        {"db3", "cliente", "12A", nullptr, kConvert, "'12A' is not a valid integer value"},
        {"db3", "cliente", "12.0", nullptr, kConvert, "'12.0' is not a valid integer value"},
        {"db3", "cliente", "C12", nullptr, kConvert, "'C12' is not a valid integer value"},
        {"db3", "cliente", "$", nullptr, kConvert, "'$' is not a valid integer value"},
        {"db3", "cliente", "99999999999", nullptr, kConvert,
         "'99999999999' is not a valid integer value"},
        {"db3", "cliente",
         "\xD1"
         "1",
         nullptr, kConvert,
         "'\xC3\x91"
         "1' is not a valid integer value"},
        // N(4,0): a small integer field
        {"db3", "chico", "77", "UNO", nullptr, nullptr},
        {"db3", "chico", "-12", "DOS", nullptr, nullptr},
        {"db3", "chico", "32767", nullptr, nullptr, nullptr},
        {"db3", "chico", "-32768", nullptr, nullptr, nullptr},
        {"db3", "chico", "32768", nullptr, kDatabase, "Constant out of range"},
        {"db3", "chico", "-32769", nullptr, kDatabase, "Constant out of range"},
        {"db3", "chico", "7.7", nullptr, kConvert, "'7.7' is not a valid integer value"},
        // N(10,2): a floating point field
        {"db3", "precio", "12.5", "UNO", nullptr, nullptr},
        {"db3", "precio", " 12.50 ", "UNO", nullptr, nullptr},
        {"db3", "precio", "1.25e1", "UNO", nullptr, nullptr},
        {"db3", "precio", "1234567.89", "TRES", nullptr, nullptr},
        {"db3", "precio", ".1", "DOS", nullptr, nullptr},
        {"db3", "precio", "1", "ULTIMO", nullptr, nullptr},
        {"db3", "precio", "12.6", nullptr, nullptr, nullptr},
        {"db3", "precio", "12,5", nullptr, kConvert, "'12,5' is not a valid floating point value"},
        {"db3", "precio", "1,234.5", nullptr, kConvert,
         "'1,234.5' is not a valid floating point value"},
        {"db3", "precio", "inf", nullptr, kConvert, "'inf' is not a valid floating point value"},
        {"db3", "precio", "1e999", nullptr, kConvert,
         "'1e999' is not a valid floating point value"},
        {"db3", "precio", "1.2.3", nullptr, kConvert,
         "'1.2.3' is not a valid floating point value"},
        // I, Y and B of Visual FoxPro; a null never matches
        {"vfp", "entero", "2147483646", "UNO", nullptr, nullptr},
        {"vfp", "entero", "2147483647", nullptr, nullptr, nullptr},
        {"vfp", "entero", "-7", "DOS", nullptr, nullptr},
        {"vfp", "entero", "0", "ULTIMO", nullptr, nullptr},
        {"vfp", "entero", "2147483648", nullptr, kConvert,
         "'2147483648' is not a valid integer value"},
        {"vfp", "monto", "1234.5678", "UNO", nullptr, nullptr},
        {"vfp", "monto", "-3.5", "DOS", nullptr, nullptr},
        {"vfp", "monto", "1234.567", nullptr, nullptr, nullptr},
        {"vfp", "monto", "1234,5678", nullptr, kConvert,
         "'1234,5678' is not a valid floating point value"},
        {"vfp", "monto", "1e20", nullptr, kConvert, "'1e20' is not a valid floating point value"},
        {"vfp", "real", "0.25", "UNO", nullptr, nullptr},
        {"vfp", "real", "-1.5", "DOS", nullptr, nullptr},
        {"vfp", "real", "0.5", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.field + " '" + c.text + "'");
        CustomerTable table;
        table.open(dir->path() / c.table);
        // The tables are not empty, so the subtraction cannot wrap. Starting at the end makes a
        // miss or an error visible as ULTIMO still being current.
        const std::size_t last = table.rowCount() - 1;
        table.moveTo(last);
        try {
            const bool found = table.locate(c.field, c.text);
            // Reached only when locate did not throw, so a case that expects an error fails here.
            // In the handler below, a case that expects none is compared with "(none)" and fails
            // there.
            EXPECT_EQ(c.failureClass, nullptr) << "no failure";
            EXPECT_EQ(found, c.found != nullptr);
        } catch (const Error& e) {
            EXPECT_EQ(e.className(), c.failureClass ? c.failureClass : "(none)");
            EXPECT_EQ(e.message(), c.message ? c.message : "");
        }
        // Checked after errors too: text that cannot be converted must not move the current
        // record.
        EXPECT_EQ(text(table.fieldValue("nombre")), c.found ? c.found : "ULTIMO");
    }
}

TEST(FieldValues, EachKindOfFieldKeepsItsType) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "db3");
    std::filesystem::create_directory(dir.path() / "vfp");
    makeTable(dir.path() / "db3" / "CLIENTES.dbf",
              "NOMBRE C(10); NUM N(6,0); PRECIO N(8,2); FECHA D; SI L; BLANCO N(5,0); SINFECHA D",
              R"([["Ana", 42, 3.25, "2021-03-04", true, null, null]])");
    makeTable(dir.path() / "vfp" / "CLIENTES.dbf", "MONTO Y null; VISTO T null; NADA C(5) null",
              R"([[12.3456, "2021-03-04T05:06:07", null]])", "vfp");
    // The decimals of a numeric field choose its type: N(6,0) gives an integer and N(8,2) a
    // double. Currency holds ten-thousandths, so 12.3456 becomes 123456. A numeric or date field
    // with nothing in it gives NoValue, and so does a character field that is null in the Visual
    // FoxPro table.
    const struct {
        const char* folder;
        const char* field;
        FieldValue expected;
    } cases[] = {
        {"db3", "nombre", std::string("Ana")},
        {"db3", "num", std::int64_t{42}},
        {"db3", "precio", 3.25},
        {"db3", "fecha", Date{2021, 3, 4}},
        {"db3", "si", true},
        {"db3", "blanco", NoValue{}},
        {"db3", "sinfecha", NoValue{}},
        {"vfp", "monto", Currency{123456}},
        {"vfp", "visto", DateTime{{2021, 3, 4}, 5, 6, 7, 0}},
        {"vfp", "nada", NoValue{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.field);
        CustomerTable table;
        table.open(dir.path() / c.folder);
        // FieldValue compares the type as well as the content, so an integer 42 read as a double
        // 42 would fail.
        EXPECT_EQ(table.fieldValue(c.field), c.expected);
    }
}

// python3-dbf strips the blanks a text begins with, so the engine writes this table.
TEST(FieldValues, TextsKeepTheirLeadingBlanksAndLoseTheirPadding) {
    ScratchDir dir;
    const std::vector<std::vector<dbase::Value>> records = {
        {std::string("  Calle con blancos"), std::string("Roma")},
        {std::string("Calle"), std::string()},
    };
    std::size_t next = 0;
    dbase::Table::create(dir / "CLIENTES.dbf", {{"DIRECCION", 'C', 40, 0}, {"COLONIA", 'C', 30, 0}},
                         {}, [&](std::vector<dbase::Value>& record) {
                             // The writer calls this once per record and stops at false, so the
                             // end is tested before next is used as an index.
                             if (next == records.size()) {
                                 return false;
                             }
                             record = records[next++];
                             return true;
                         });
    CustomerTable table;
    table.open(dir.path());
    EXPECT_EQ(table.fieldValue("direccion"), FieldValue(std::string("  Calle con blancos")));
    // A character field that holds nothing but padding is still a text, not NoValue; only a null
    // gives NoValue.
    EXPECT_EQ(table.valueAt(1, 1), FieldValue(std::string()));
    // Leading blanks count in a search. "Calle" passes over the first record, which begins with
    // two blanks, and finds row 1; with the blanks typed, the same word finds row 0.
    EXPECT_TRUE(table.locate("direccion", "Calle"));
    EXPECT_EQ(table.currentRow(), 1u);
    EXPECT_TRUE(table.locate("direccion", "  Calle"));
    EXPECT_EQ(table.currentRow(), 0u);
}

TEST(EmptyTable, FindsNothingAndReadsNoValue) {
    const struct {
        const char* name;
        const char* records;
        const char* deleted;
    } cases[] = {
        {"no records", "[]", ""},
        {"every record deleted",
         R"([["C1", "ANA", "", "", "", ""], ["C2", "LUIS", "", "", "", ""]])", "0,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        makeTable(dir / "CLIENTES.dbf", testing::kCustomerSpec, c.records, "db3", "cp1252",
                  c.deleted);
        CustomerTable table;
        table.open(dir.path());
        EXPECT_EQ(table.rowCount(), 0u);
        // With no visible row there is no current one. The row is an optional, so 0 is never used
        // to mean "none".
        EXPECT_EQ(table.currentRow(), std::nullopt);
        for (const char* key : {"", "A", "ANA", "C"}) {
            EXPECT_FALSE(table.locate("nombre", key)) << key;
            EXPECT_FALSE(table.locate("cliente", key)) << key;
        }
        for (const auto& field : table.fields()) {
            // Known fields still resolve on an empty table and read as NoValue, so a form bound to
            // them can be shown blank. An unknown name is an error here too, as the check after
            // the loop shows.
            EXPECT_EQ(table.fieldValue(field.name), FieldValue(NoValue{})) << field.name;
        }
        EXPECT_THROW(table.fieldValue("codigo"), EDatabaseError);
    }
}

// The grid and the search must not read the whole file: a search compares the key in place and a
// row is read only when it is shown.
TEST(LargeTable, ReadsOnlyTheRecordsItIsAskedFor) {
    ScratchDir dir;
    constexpr std::size_t kRecords = 100000;
    std::size_t next = 0;
    dbase::Table::create(dir / "CLIENTES.dbf", {{"CLIENTE", 'C', 10, 0}, {"NOMBRE", 'C', 40, 0}},
                         {}, [&](std::vector<dbase::Value>& record) {
                             if (next == kRecords) {
                                 return false;
                             }
                             record = {std::to_string(next), "CLIENTE " + std::to_string(next)};
                             ++next;
                             return true;
                         });
    CustomerTable table;
    table.open(dir.path());
    EXPECT_EQ(table.rowCount(), kRecords);
    EXPECT_EQ(table.valueAt(70000, 1), FieldValue(std::string("CLIENTE 70000")));
    // The last record matches, so the search has passed all the others. The next one matches
    // nothing and also runs to the end, leaving record 99999 current for the read after it.
    EXPECT_TRUE(table.locate("nombre", "CLIENTE 99999"));
    EXPECT_FALSE(table.locate("nombre", "NADIE"));
    EXPECT_EQ(table.fieldValue("cliente"), FieldValue(std::string("99999")));
    table.setFieldValue(1, std::string("OTRO"));
    // Moving away writes the pending edit, so the cost of an edit and its write is part of the
    // total below.
    table.moveTo(0);
    // Two values are read outright and the edit may need a few more. Decoding even one field per
    // record during either search would bring the count to about 100000.
    EXPECT_LE(table.decodedValues(), 10u);
}

// Opened to count its records in steps, as the search dialog opens it: the rows so far are each
// right and grow step by step, told as rows added; an act of the operator counts the rest first,
// and the rows are told added before what the act does.
class CountedInSteps : public ::testing::Test {
protected:
    // Large enough that opening cannot finish the count in its first step; the tests assert that
    // counting is still going on after the open.
    static constexpr std::size_t kRecords = 200000;

    void SetUp() override {
        testing::makeNumberedCustomers(dir / "CLIENTES.dbf", kRecords);
        // Another program deletes a record among the first rows and one far behind them.
        deleteRecord("3");
        // Both deletions are made before the table is opened, so they are already in the file when
        // counting starts and 199998 rows are to be expected.
        deleteRecord("150001");
        // Only the first and fourth callbacks are set: the tests tell a full change of rows from
        // rows added at the end.
        table.setObserver(
            {[&] { heard.push_back("rows"); }, {}, {}, [&] { heard.push_back("rows added"); }, {}});
        openInSteps();
    }

    void openInSteps() {
        table.open(dir.path(), dbase::OpenMode::ReadWriteOrReadOnly,
                   CustomerTable::Counting::InSteps);
        // Whatever the open itself announced is dropped, so the list holds only what follows.
        heard.clear();
    }
    // Takes the number as text because it goes straight to the tool's command line.
    void deleteRecord(const char* number) {
        testing::customersDbf({"delete", (dir / "CLIENTES.dbf").string(), number});
    }

    // The customer a row shows: record n holds "CLIENTE n-1"; records 3 and 150001 are deleted.
    static std::string customerAt(std::size_t row) {
        const std::size_t record = row < 2 ? row + 1 : row < 149998 ? row + 2 : row + 3;
        return "CLIENTE " + std::to_string(record - 1);
    }

    ScratchDir dir;
    CustomerTable table;
    std::vector<std::string> heard;
};

TEST_F(CountedInSteps, RowsCountedSoFarAreRightAndGrowStepByStep) {
    ASSERT_TRUE(table.isCounting());
    std::size_t rows = table.rowCount();
    // Row 2 is read in the loop below, so the first step has to reach past it. It is the first row
    // after the deleted record 3 and shows record 4, "CLIENTE 3".
    EXPECT_GT(rows, 2u);
    EXPECT_LT(rows, kRecords);
    while (table.isCounting()) {
        // The rows checked are the first, the one just behind a deletion and the newest, where a
        // wrong offset between rows and records would show.
        for (std::size_t row : {std::size_t{0}, std::size_t{2}, rows - 1}) {
            EXPECT_EQ(text(table.valueAt(row, 1)), customerAt(row)) << "row " << row;
        }
        const bool more = table.countMore();
        EXPECT_GT(table.rowCount(), rows);
        EXPECT_EQ(heard.back(), "rows added");
        // countMore says whether counting goes on after the step, so the last step returns false
        // although it did add rows.
        EXPECT_EQ(more, table.isCounting());
        rows = table.rowCount();
    }
    EXPECT_EQ(rows, kRecords - 2);
    EXPECT_EQ(text(table.valueAt(rows - 1, 1)), customerAt(rows - 1));
    // Growth is told only as rows added. A full "rows" notice would mean that rows already shown
    // had changed, which counting never does.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "rows"), 0);
    EXPECT_FALSE(table.countMore());
}

TEST_F(CountedInSteps, AnActOfTheOperatorCountsTheRestFirst) {
    // Each act needs either the full set of rows or a settled current record. The search target is
    // the last customer, which the first step has not reached.
    const struct {
        const char* name;
        std::function<void(CustomerTable&)> act;
    } acts[] = {
        {"search", [](CustomerTable& t) { EXPECT_TRUE(t.locate("nombre", "CLIENTE 199999")); }},
        {"move", [](CustomerTable& t) { t.moveTo(100); }},
        {"click", [](CustomerTable& t) { t.moveToShown(1); }},
        {"edit", [](CustomerTable& t) { t.edit(); }},
        {"new record", [](CustomerTable& t) { t.append(); }},
        {"correction", [](CustomerTable& t) { t.setFieldValue(1, std::string("OTRO")); }},
    };
    for (const auto& a : acts) {
        SCOPED_TRACE(a.name);
        // The table is opened again for each act, because the previous one finished the count.
        openInSteps();
        ASSERT_TRUE(table.isCounting());
        const std::size_t before = table.rowCount();
        a.act(table);
        EXPECT_FALSE(table.isCounting());
        // A lower bound, since append may add a row of its own to the 199998 that are visible.
        EXPECT_GE(table.rowCount(), kRecords - 2);
        ASSERT_FALSE(heard.empty());
        EXPECT_NE(std::find(heard.begin(), heard.end(), "rows added"), heard.end());
        EXPECT_GT(table.rowCount(), before);
        // Drops the edit or new record begun by the act, so that nothing is pending when the next
        // case opens the table again.
        table.cancel();
    }
}

// Before the dialog is shown again: a customer deleted among the rows about to be shown is taken
// in at once; one deleted elsewhere waits for the next look.
TEST_F(CountedInSteps, RowsAboutToBeShownAreCheckedAgainstTheFile) {
    // Eight rows from 996 cover rows 996 to 1003, which are records 998 to 1005, so record 1004 is
    // among them and 90000 is not. In the last case the rows shown are 0 to 7, yet record 1002 is
    // noticed because the current record is checked as well.
    const struct {
        const char* name;
        std::size_t top;    // of the rows about to be shown
        const char* record; // deleted by another program
        bool takenInAtOnce;
    } cases[] = {
        {"among the rows shown", 996, "1004", true},
        {"elsewhere", 996, "90000", false},
        {"the current customer", 0, "1002", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Finishes the count on the first pass, so the row totals compared below are complete. The
        // deletions of the earlier cases lie behind row 1000, which therefore stays record 1002 in
        // all three.
        table.moveTo(1000); // record 1002
        const std::size_t rows = table.rowCount();
        deleteRecord(c.record);
        table.takeInFileChanges(CustomerTable::Tell::Nobody,
                                CustomerTable::RowsAboutToShow{c.top, 8});
        EXPECT_EQ(table.rowCount(), c.takenInAtOnce ? rows - 1 : rows);
        // Without a range the whole file is looked at, so a deletion that was left waiting is
        // taken in now. A deletion taken in before must not be subtracted twice.
        table.takeInFileChanges(CustomerTable::Tell::Nobody);
        EXPECT_EQ(table.rowCount(), rows - 1);
    }
    // Record 1002 is gone, so record 1003 follows as the current one, and record n is named
    // "CLIENTE n-1".
    EXPECT_EQ(text(table.fieldValue("nombre")), "CLIENTE 1002"); // the record after the one gone
}

TEST(Opening, FirstVisibleRecordIsCurrent) {
    ScratchDir dir;
    // The list "1" deletes the first record, so row 0 is record 2.
    makeTable(dir / "CLIENTES.dbf", testing::kCustomerSpec,
              R"([["C1", "BORRADO", "", "", "", ""], ["C2", "PRIMERO", "", "", "", ""]])", "db3",
              "cp1252", "1");
    CustomerTable table;
    table.open(dir.path());
    EXPECT_EQ(table.fieldValue("nombre"), FieldValue(std::string("PRIMERO")));
}

TEST(Opening, MissingTableFailsNamingTheFile) {
    ScratchDir dir;
    // The directory holds another table, so the failure has to come from the missing name and not
    // from an empty directory.
    makeTable(dir / "OTROS.dbf", testing::kCustomerSpec, "[]");
    CustomerTable table;
    try {
        table.open(dir.path());
        ADD_FAILURE() << "opened";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.className(), "EDBEngineError");
        EXPECT_NE(e.message().find("CLIENTES.dbf"), std::string::npos) << e.message();
    }
    // A failed open leaves the table closed, and reading a field from it is an error rather than
    // NoValue.
    EXPECT_FALSE(table.isOpen());
    EXPECT_THROW(table.fieldValue("nombre"), EDatabaseError);
}

TEST(Opening, NameInOtherLetterCaseIsAccepted) {
    ScratchDir dir;
    // Where file names are case-sensitive, CLIENTES.dbf does not exist in this directory, so
    // opening has to compare its entries without regard to case.
    makeTable(dir / "clientes.DBF", testing::kCustomerSpec, R"([["C1", "ANA", "", "", "", ""]])");
    CustomerTable table;
    table.open(dir.path());
    EXPECT_EQ(table.fieldValue("nombre"), FieldValue(std::string("ANA")));
}

// An index that cannot be read: the first search says so once and finds in stored order; no
// change is written.
TEST(Opening, TableWithADamagedIndexIsReadButNotChanged) {
    ScratchDir dir;
    makeTable(dir / "CLIENTES.dbf", testing::kCustomerSpec,
              R"([["C1", "ANA", "", "", "", ""], ["C2", "LUIS", "", "", "", ""]])");
    // A block of zeros has the right name but is no usable index. The table itself is sound, so
    // opening succeeds and the damage comes up only when the index is first needed.
    dbase::testing::writeBytes(dir / "CLIENTES.MDX", std::string(1024, '\0'));
    // Taken before the engine opens the table, as the measure for the last check.
    const auto before = dumpTable(dir / "CLIENTES.dbf");

    CustomerTable table;
    table.open(dir.path());
    try {
        table.locate("nombre", "LU");
        ADD_FAILURE() << "the damage was not reported";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("CLIENTES.MDX"), std::string::npos) << e.message();
    }
    // The same search again returns normally: the damage is told once per opening and does not
    // block reading.
    EXPECT_TRUE(table.locate("nombre", "LU"));
    table.setFieldValue(1, std::string("LUISA"));
    try {
        table.post();
        ADD_FAILURE() << "written";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("CLIENTES.MDX"), std::string::npos) << e.message();
    }
    // The refused change stays pending until the operator abandons it.
    EXPECT_EQ(table.state(), CustomerTable::State::Edit);
    EXPECT_EQ(table.fieldValue("nombre"), FieldValue(std::string("LUISA")));
    table.cancel();
    // Cancelling brings back the stored name, so the refused text lived only in the pending edit.
    EXPECT_EQ(table.fieldValue("nombre"), FieldValue(std::string("LUIS")));
    // A deletion would have to change the table as well, so it meets the same refusal as an edit.
    EXPECT_THROW(table.deleteRecord(), EDBEngineError);
    table.append();
    table.setFieldValue(0, std::string("C3"));
    EXPECT_THROW(table.post(), EDBEngineError);
    // A refused new record stays in Insert, as a refused edit stays in Edit, and the operator's
    // typing is not lost.
    EXPECT_EQ(table.state(), CustomerTable::State::Insert);
    table.cancel();
    // Cancelling takes the unwritten row away again, back to the two stored customers.
    EXPECT_EQ(table.rowCount(), 2u);
    EXPECT_EQ(dumpTable(dir / "CLIENTES.dbf"), before);
}

// The program runs without root's power to write a read-only file, as an operator does.
TEST(Opening, ReadOnlyFileOpensAndRefusesChanges) {
    ScratchDir dir;
    makeTable(dir / "CLIENTES.dbf", testing::kCustomerSpec,
              R"([["C1", "ANA", "", "", "", ""], ["C2", "LUIS", "", "", "", ""]])");
    namespace fs = std::filesystem;
    // Others may enter and list the directory, so the run without privileges can reach the file;
    // the only obstacle left to it is the file's own mode.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::permissions((dir / "CLIENTES.dbf"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto before = dumpTable(dir / "CLIENTES.dbf");
    // Where permissions do not hold the user back, post() would succeed and the expectations below
    // would fail for a reason outside the table, so the test is skipped.
    if (testing::unprivilegedRunWritesReadOnlyFiles()) {
        GTEST_SKIP() << "even without the administrator's power this user writes read-only "
                        "files (Wine run by root): the refusal cannot be shown";
    }

    // The steps are gathered in one string and judged outside the unprivileged run. The table is
    // opened inside it, because access is decided when the file is opened.
    const std::string report = testing::runUnprivileged([&] {
        CustomerTable table;
        table.open(dir.path());
        std::string out = table.isReadOnly() ? "read-only" : "writable";
        out += table.locate("nombre", "LU") ? " found" : " not found";
        // Typing is accepted even on a read-only table; the refusal comes only when the change is
        // to be written.
        table.setFieldValue(1, std::string("LUISA"));
        try {
            table.post();
            out += " written";
        } catch (const EDBEngineError& e) {
            out += " refused: " + e.message();
        }
        out += table.state() == CustomerTable::State::Edit ? " pending" : " not pending";
        table.cancel();
        return out;
    });
    // The order of the words follows the order of the steps: the open fell back to read-only, the
    // search still worked, and the write was refused with an error that names the file.
    EXPECT_TRUE(report.starts_with("read-only found refused: ")) << report;
    EXPECT_NE(report.find("CLIENTES.dbf is open read-only"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with(" pending")) << report;
    EXPECT_EQ(dumpTable(dir / "CLIENTES.dbf"), before);
}

} // namespace
} // namespace marbete
