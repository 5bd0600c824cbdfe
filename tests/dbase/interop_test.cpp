// Tables written by python3-dbf read by the engine, and tables the engine changed read back by
// python3-dbf and by shapelib's dbfdump.

#include "dbase/table.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

namespace marbete::dbase {
namespace {

using testing::ScratchDir;

// One row of the parameterized test. kind and codePage are handed to dbfTool's make command, while
// dialect and expectedCodePage are what the engine must work out from the finished file alone.
struct Made {
    const char* kind;
    const char* codePage;
    Dialect dialect;
    int expectedCodePage;
    // Literals are split where the letter after a hex escape is itself a hex digit: in "\xF1a" the
    // "a" would be taken into the escape. The rows for 437, 850 and 1252 expect the same bytes
    // because the engine must translate to 1252 on reading: ñ is A4 in code page 850 but F1 here.
    const char* firstName; // record 1's NAME in code page 1252
};

// The plain TESTs below that carry this name do not use this fixture. The parameterized test
// registers under the DialectsAndCodePages prefix, so the two groups remain separate suites.
class PythonMadeTable : public ::testing::TestWithParam<Made> {};

TEST_P(PythonMadeTable, ReadsWhatPythonDbfReads) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    const Made& made = GetParam();
    ScratchDir dir;
    auto path = dir / "sample.dbf";
    testing::dbfTool({"make", path, made.kind, made.codePage});

    Table table = Table::open(path);
    EXPECT_EQ(table.dialect(), made.dialect);
    EXPECT_EQ(table.codePage(), made.expectedCodePage);
    // The vfp recipe stores one record more than the db3 and fp recipes, so the expected count
    // depends on the dialect.
    EXPECT_EQ(table.storedRecordCount(), made.dialect == Dialect::VisualFoxPro ? 5u : 4u);
    // python3-dbf reads the file while the table is still open. That is enough here because
    // nothing was changed; the tests that write let their Table go out of scope first.
    EXPECT_EQ(testing::engineRows(table), testing::pythonRows(path));
    // Independent of python3-dbf: the accented name, the long value kept whole, the blank row.
    EXPECT_EQ(table.value(0, 0), Value(std::string(made.firstName)));
    // The blank record reads differently by field: NAME gives an empty string, the field after it
    // gives NoValue.
    EXPECT_EQ(table.value(1, 0), Value(std::string()));
    EXPECT_EQ(table.value(1, 1), Value(NoValue{}));
    EXPECT_EQ(table.value(2, 0), Value(std::string(20, 'X')));
    EXPECT_EQ(table.value(2, 1), Value(std::int64_t{-5}));
}

// Letters 1252 lacks (Cyrillic, Polish Ł, Czech ř) read as "?".
INSTANTIATE_TEST_SUITE_P(
    DialectsAndCodePages, PythonMadeTable,
    ::testing::Values(Made{"db3", "cp437", Dialect::DBase3, 437,
                           "Pe\xF1"
                           "a \xD1"
                           "and\xFA"},
                      Made{"db3", "cp850", Dialect::DBase3, 850,
                           "Pe\xF1"
                           "a \xD1"
                           "and\xFA"},
                      Made{"db3", "cp852", Dialect::DBase3, 852,
                           "Dvo?\xE1k ?\xF3"
                           "d?"},
                      Made{"db3", "cp866", Dialect::DBase3, 866, "????? ????"},
                      Made{"db3", "cp1251", Dialect::DBase3, 1251, "????? ????"},
                      Made{"db3", "cp1252", Dialect::DBase3, 1252,
                           "Pe\xF1"
                           "a \xD1"
                           "and\xFA"},
                      Made{"fp", "cp850", Dialect::FoxPro2, 850,
                           "Pe\xF1"
                           "a \xD1"
                           "and\xFA"},
                      Made{"fp", "cp865", Dialect::FoxPro2, 865, "S\xF8ren \xC5s"},
                      Made{"fp", "cp1250", Dialect::FoxPro2, 1250,
                           "Dvo?\xE1k ?\xF3"
                           "d?"},
                      Made{"vfp", "cp1252", Dialect::VisualFoxPro, 1252,
                           "Pe\xF1"
                           "a \xD1"
                           "and\xFA"},
                      Made{"vfp", "cp850", Dialect::VisualFoxPro, 850,
                           "Pe\xF1"
                           "a \xD1"
                           "and\xFA"},
                      Made{"vfp", "cp1251", Dialect::VisualFoxPro, 1251, "????? ????"}),
    [](const auto& info) { return std::string(info.param.kind) + "_" + info.param.codePage; });

TEST(PythonMadeTable, VisualFoxProNullsAndTypedValues) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    ScratchDir dir;
    auto path = dir / "typed.dbf";
    testing::dbfTool({"make", path, "vfp", "cp1252"});
    Table table = Table::open(path);
    // The same recipe has five stored records in the parameterized test, yet recordCount() must be
    // 4, so the two counts are not interchangeable. ASSERT ends the test before row 3 is read from
    // a shorter table.
    ASSERT_EQ(table.recordCount(), 4u);
    // Names passed here must exist in the table, since the result of fieldIndex is dereferenced
    // directly.
    auto field = [&](const char* name) { return *table.fieldIndex(name); };
    EXPECT_EQ(table.value(0, field("big")), Value(std::int64_t{123456789}));
    EXPECT_EQ(table.value(0, field("price")), Value(Currency{12345678}));
    EXPECT_EQ(table.value(0, field("seen")), Value(DateTime{{2021, 3, 4}, 5, 6, 7, 0}));
    EXPECT_EQ(table.value(0, field("rate")), Value(0.25));
    EXPECT_EQ(table.value(0, field("born")), Value(Date{1987, 6, 5}));
    EXPECT_EQ(table.value(0, field("ok")), Value(true));
    // Row 3 is null throughout. The loop takes whatever fields() lists, so one listed column that
    // is not nullable, or one value that is present, fails the test and prints the field's name.
    for (std::size_t f = 0; f < table.fields().size(); ++f) {
        EXPECT_TRUE(isNoValue(table.value(3, f))) << table.fields()[f].name;
        EXPECT_TRUE(table.fields()[f].nullable);
    }
}

// Nullable and other fields in one Visual FoxPro table, both ways. python3-dbf numbers a field's
// null bit by the field's place among all the fields (and sizes _NullFlags for all of them),
// where Visual FoxPro numbers only the fields that have a bit: python3-dbf is wrong there, and
// fails on Visual FoxPro's own dbase_31.dbf, whose nullable fields follow one that is not. The
// table therefore puts its nullable fields first, where both numberings agree.
TEST(PythonMadeTable, VisualFoxProNullableAndOtherFieldsBothWays) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    ScratchDir dir;
    auto path = dir / "mixed.dbf";
    testing::dbfTool({"make", path, "vfpmix", "cp1252"});
    {
        // The inner block ends the Table's life before the dump below opens the file, so the dump
        // sees what is left on disk after the table is closed.
        Table table = Table::open(path);
        std::vector<bool> nullable;
        for (const Field& f : table.fields()) {
            nullable.push_back(f.nullable);
        }
        EXPECT_EQ(nullable, (std::vector<bool>{true, true, true, false, false, false}));
        EXPECT_EQ(testing::engineRows(table), testing::pythonRows(path));
        EXPECT_EQ(table.value(1, 0), Value(NoValue{}));
        EXPECT_EQ(table.value(1, 1), Value(std::int64_t{7}));
        EXPECT_EQ(table.value(1, 3), Value(std::string("TOLUCA")));
        EXPECT_EQ(table.value(2, 1), Value(NoValue{}));
        EXPECT_EQ(table.value(2, 2), Value(Date{1999, 12, 31}));

        // The writes cross the null state both ways: (0,0) becomes null, while (1,0) and (2,1),
        // asserted null above, receive values. Field 3 has no null bit, and writing it in record 3
        // must leave the nulls in fields 0 and 1 alone.
        table.setValue(0, 0, NoValue{});
        table.setValue(1, 0, std::string("EVA"));
        table.setValue(2, 1, std::int64_t{3});
        table.setValue(3, 3, std::string("Y"));
        table.setValue(3, 2, Date{2024, 2, 29});
    }
    auto records = testing::parseDump(testing::dbfTool({"dump", path}));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].values,
              (std::vector<std::string>{"null", "n 12", "d 2020-01-02", "s " + testing::hex("LEON"),
                                        "n 5", "b 1"}));
    EXPECT_EQ(records[1].values,
              (std::vector<std::string>{"s " + testing::hex("EVA"), "n 7", "null",
                                        "s " + testing::hex("TOLUCA"), "n 0", "b 0"}));
    // The blank text in field 3 dumps as "s " with nothing after it, not as "null", because that
    // field is not nullable.
    EXPECT_EQ(records[2].values, (std::vector<std::string>{"s " + testing::hex("LUIS"), "n 3",
                                                           "d 1999-12-31", "s ", "n 9", "b 0"}));
    EXPECT_EQ(records[3].values,
              (std::vector<std::string>{"null", "null", "d 2024-02-29", "s " + testing::hex("Y"),
                                        "n 1", "b 1"}));
}

TEST(PythonMadeTable, FoxProMemoText) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    ScratchDir dir;
    auto path = dir / "memo.dbf";
    testing::dbfTool({"make", path, "fp", "cp850"});
    Table table = Table::open(path);
    // The memo file must have been found before NOTE is read, and the value must then be the text
    // itself, not a reference to it.
    ASSERT_TRUE(table.memoFile().has_value());
    EXPECT_EQ(table.value(0, *table.fieldIndex("NOTE")), Value(std::string("una nota")));
}

// What the engine writes must read back the same through both independent readers.
class EngineWrites : public ::testing::Test {
protected:
    // Runs before each test with a new fixture object, so each one starts from its own empty table
    // and appends the records it needs. The tests open the file again by path.
    void SetUp() override {
        Table::create(path,
                      {{"CLIENTE", 'C', 10},
                       {"NOMBRE", 'C', 30},
                       {"SALDO", 'N', 10, 2},
                       {"ACTIVO", 'L'},
                       {"ALTA", 'D'}},
                      {0x03, 850});
    }
    // dir must stay declared before path: members are initialized in declaration order, and path
    // is built from dir.
    ScratchDir dir;
    std::filesystem::path path = dir / "clientes.dbf";
};

TEST_F(EngineWrites, AppendChangeDeleteReadBackByPythonDbf) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    {
        Table table = Table::open(path);
        for (int i = 0; i < 3; ++i) {
            std::size_t row = table.appendBlank();
            // The cast is needed because '1' + i is an int, which cannot be appended to a string
            // with +. The rows get C00001 to C00003.
            table.setValue(row, 0, std::string("C0000") + char('1' + i));
        }
        table.setValue(0, 1,
                       std::string("Mu\xF1oz Ib\xE1\xF1"
                                   "ez"));
        table.setValue(0, 2, 1234.5);
        table.setValue(0, 3, true);
        table.setValue(0, 4, Date{2024, 2, 29});
        // SALDO has two decimals, so the integer -7 comes back from python3-dbf as -7.0. The other
        // fields of this record stay as appendBlank left them: the name dumps as empty text,
        // ACTIVO and ALTA as null.
        table.setValue(2, 2, std::int64_t{-7});
        table.deleteRecord(1);
    }
    auto records = testing::parseDump(testing::dbfTool({"dump", path}));
    // Deleting only marks the record, so the dump still lists three.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[0].deleted);
    EXPECT_TRUE(records[1].deleted);
    EXPECT_EQ(records[0].values, (std::vector<std::string>{"s " + testing::hex("C00001"),
                                                           "s " + testing::hex("Mu\xF1oz Ib\xE1\xF1"
                                                                               "ez"),
                                                           "n 1234.5", "b 1", "d 2024-02-29"}));
    EXPECT_EQ(records[2].values, (std::vector<std::string>{"s " + testing::hex("C00003"), "s ",
                                                           "n -7.0", "null", "null"}));
    Table reopened = Table::open(path);
    EXPECT_EQ(testing::engineRows(reopened), testing::pythonRows(path));
}

// Needs no skip, as it checks the raw bytes without an outside tool.
TEST_F(EngineWrites, FileKeepsCountSizeAndEndMarker) {
    {
        Table table = Table::open(path);
        table.appendBlank();
        table.appendBlank();
    }
    std::string bytes = testing::readBytes(path);
    // The header is 32 bytes, plus 32 for each of the five fields, plus a terminator: 193. A
    // record is the deletion flag plus the field widths: 60. Two records and one end marker give
    // 193 + 120 + 1 = 314 bytes, so the second append must have replaced the first one's marker
    // instead of adding another.
    const std::size_t header = 32 + 5 * 32 + 1, record = 1 + 10 + 30 + 10 + 1 + 8;
    ASSERT_EQ(bytes.size(), header + 2 * record + 1);
    // Byte 4 is the low byte of the record count in the header.
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0x02); // code page 850
}

TEST_F(EngineWrites, DbfdumpListsTheRecords) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    {
        Table table = Table::open(path);
        table.setValue(table.appendBlank(), 1, std::string("PRIMERO"));
        table.setValue(table.appendBlank(), 1, std::string("SEGUNDO"));
        table.setValue(table.appendBlank(), 1, std::string("TERCERO"));
        table.deleteRecord(1);
        table.setValue(1, 2, 99.25);
    }
    std::string out = testing::toolOutput("/usr/bin/dbfdump", {"-m", path});
    EXPECT_NE(out.find("PRIMERO"), std::string::npos) << out;
    EXPECT_NE(out.find("TERCERO"), std::string::npos) << out;
    EXPECT_NE(out.find("99.25"), std::string::npos) << out;
    // dbfdump numbers records from 0, so "Record: 2" is the third one: the deleted record still
    // holds its place in the file.
    EXPECT_NE(out.find("Record: 2"), std::string::npos) << out;
}

} // namespace
} // namespace marbete::dbase
