// The engine's own behaviour: positions over deleted records, searches, changes and their
// refusals, sharing with another opener, and the files around a table.

#include "core/error.h"
#include "dbase/files.h"
#include "dbase/table.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace marbete::dbase {
namespace {

using testing::ScratchDir;

std::string code(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "C%05d", i);
    return text;
}

// CLIENTE C(10), NOMBRE C(30), NUM N(6), SALDO N(10,2); records "C00000".."C<n-1>".
class CustomerFile : public ::testing::Test {
protected:
    void make(int records, int codePage = 850) {
        int i = 0;
        Table::create(
            path,
            {{"CLIENTE", 'C', 10}, {"NOMBRE", 'C', 30}, {"NUM", 'N', 6}, {"SALDO", 'N', 10, 2}},
            {0x03, codePage}, [&](std::vector<Value>& record) {
                if (i == records) {
                    return false;
                }
                record[0] = code(i);
                record[2] = std::int64_t{i++};
                return true;
            });
    }
    std::size_t field(const Table& table, const char* name) { return *table.fieldIndex(name); }

    ScratchDir dir;
    std::filesystem::path path = dir / "CLIENTES.dbf";
};

TEST_F(CustomerFile, PositionsSkipDeletedRecordsAcrossChunks) {
    make(2600);
    Table table = Table::open(path);
    // Every seventh record, and a whole run longer than a chunk of the position index.
    std::vector<bool> gone(2600, false);
    for (int i = 0; i < 2600; i += 7) {
        gone[i] = true;
    }
    for (int i = 1100; i < 2200; ++i) {
        gone[i] = true;
    }
    for (int i = 2599; i >= 0; --i) {
        if (gone[i]) {
            table.deleteRecord(
                static_cast<std::size_t>(table.findNumber(2, std::int64_t{i}).value()));
        }
    }
    std::vector<int> expected;
    for (int i = 0; i < 2600; ++i) {
        if (!gone[i]) {
            expected.push_back(i);
        }
    }
    for (Table* t : {&table}) {
        ASSERT_EQ(t->recordCount(), expected.size());
    }
    Table reopened = Table::open(path);
    ASSERT_EQ(reopened.recordCount(), expected.size());
    EXPECT_EQ(reopened.storedRecordCount(), 2600u);
    for (std::size_t row = 0; row < expected.size(); row += 37) {
        EXPECT_EQ(reopened.value(row, 0), Value(code(expected[row]))) << row;
        EXPECT_EQ(table.value(row, 0), Value(code(expected[row]))) << row;
        EXPECT_EQ(reopened.recordNumber(row), static_cast<std::size_t>(expected[row] + 1));
        EXPECT_EQ(reopened.findPrefix(0, code(expected[row])), row);
    }
    EXPECT_EQ(reopened.findPrefix(0, code(7)), std::nullopt); // deleted: hidden from searches
    EXPECT_THROW(reopened.value(expected.size(), 0), EDBEngineError);
}

TEST_F(CustomerFile, PrefixSearchIsCaseSensitiveAndConvertsTheCodePage) {
    make(0);
    Table table = Table::open(path);
    const char* names[] = {"garc\xED"
                           "a l\xF3pez",
                           "GARC\xCD"
                           "A L\xD3PEZ",
                           "GARCIA",
                           "\xD1"
                           "U\xD1"
                           "EZ"};
    for (const char* name : names) {
        table.setValue(table.appendBlank(), 1, std::string(name));
    }
    struct Case {
        std::string prefix;
        std::optional<std::size_t> row;
    } cases[] = {
        {"GARC\xCD", 1},
        {"garc", 0},
        {"GARCIA", 2},
        {"GARCI", 2},
        {"Garc", {}},
        {"\xD1"
         "U",
         3},
        {"\xD1"
         "u",
         {}},
        {"", 0},
        {"GARC\xCD"
         "A L\xD3PEZ Y M\xC1S",
         {}},                       // longer than the value
        {"\x80", {}},               // the euro sign has no code page 850 form
        {std::string(31, 'G'), {}}, // longer than the field
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.findPrefix(field(table, "nombre"), c.prefix), c.row) << c.prefix;
    }
    EXPECT_EQ(table.value(1, 1), Value(std::string(names[1])));
}

TEST_F(CustomerFile, NumberSearchMatchesTheWholeValue) {
    make(30);
    Table table = Table::open(path);
    table.setValue(4, 3, 12.5);
    table.setValue(9, 3, std::int64_t{7});
    EXPECT_EQ(table.findNumber(2, std::int64_t{17}), 17u);
    EXPECT_EQ(table.findNumber(2, std::int64_t{1}), 1u); // not the prefix of 10..19
    EXPECT_EQ(table.findNumber(2, 17.0), 17u);
    EXPECT_EQ(table.findNumber(2, std::int64_t{300}), std::nullopt);
    EXPECT_EQ(table.findNumber(3, 12.5), 4u);
    EXPECT_EQ(table.findNumber(3, std::int64_t{7}), 9u);
    EXPECT_EQ(table.findNumber(3, 12.49), std::nullopt);
    EXPECT_THROW(table.findNumber(0, std::int64_t{1}), EDBEngineError);
    EXPECT_THROW(table.findPrefix(2, "1"), EDBEngineError);
}

TEST_F(CustomerFile, EmptyTableHasNoRecordToRead) {
    make(0);
    Table table = Table::open(path);
    EXPECT_EQ(table.recordCount(), 0u);
    EXPECT_EQ(table.findPrefix(0, ""), std::nullopt);
    EXPECT_EQ(table.findNumber(2, std::int64_t{0}), std::nullopt);
    EXPECT_THROW(table.value(0, 0), EDBEngineError);
}

TEST_F(CustomerFile, FieldsAreFoundInAnyLetterCase) {
    make(1);
    Table table = Table::open(path);
    for (const char* name : {"NOMBRE", "nombre", "NoMbRe"}) {
        EXPECT_EQ(table.fieldIndex(name), 1u) << name;
    }
    EXPECT_EQ(table.fieldIndex("NOMBRES"), std::nullopt);
    EXPECT_EQ(table.fields()[3].numberKind(), NumberKind::Float);
    EXPECT_EQ(table.fields()[2].numberKind(), NumberKind::Integer);
}

// CODE C(5), TAG C(3): TAG ends each record three bytes after it starts. Without its end-of-file
// mark, the table's last byte is the last record's, and memory ends right after it: a search
// that read a word of the last TAG would fault.
TEST(PrefixSearch, ReadsNothingPastTheLastRecord) {
    ScratchDir dir;
    const auto path = dir / "TAGS.dbf";
    const std::vector<std::string> tags = {"AAA", "ZZA", "ZZZ"};
    std::size_t i = 0;
    Table::create(path, {{"CODE", 'C', 5}, {"TAG", 'C', 3}}, {0x03, 850},
                  [&](std::vector<Value>& record) {
                      if (i == tags.size()) {
                          return false;
                      }
                      record[0] = std::to_string(i);
                      record[1] = tags[i++];
                      return true;
                  });
    std::string bytes = testing::readBytes(path);
    ASSERT_EQ(bytes.back(), '\x1A');
    bytes.pop_back();
    const marbete::testing::BytesBeforeAGap memory(bytes);
    Table table = Table::openFromMemory(memory.data(), memory.size(), "TAGS.dbf");
    ASSERT_EQ(table.recordCount(), tags.size());
    EXPECT_EQ(table.findPrefix(1, "ZZZ"), 2u);
    EXPECT_EQ(table.findPrefix(1, "ZZ"), 1u);
    EXPECT_EQ(table.findPrefix(1, "ZZB"), std::nullopt);
}

TEST(NumberKinds, FollowTypeWidthAndDecimals) {
    struct Case {
        char type;
        int length, decimals;
        NumberKind kind;
    } cases[] = {
        {'N', 4, 0, NumberKind::SmallInteger}, {'N', 5, 0, NumberKind::Integer},
        {'N', 9, 0, NumberKind::Integer},      {'N', 10, 0, NumberKind::Float},
        {'N', 4, 1, NumberKind::Float},        {'F', 8, 0, NumberKind::Float},
        {'I', 4, 0, NumberKind::Integer},      {'Y', 8, 4, NumberKind::Currency},
        {'B', 8, 0, NumberKind::Float},        {'C', 4, 0, NumberKind::NotNumeric},
    };
    for (const auto& c : cases) {
        Field f;
        f.type = c.type;
        f.length = c.length;
        f.decimals = c.decimals;
        EXPECT_EQ(f.numberKind(), c.kind) << c.type << c.length << "," << c.decimals;
    }
}

TEST_F(CustomerFile, OnlyTheRowsReadAreDecoded) {
    make(2000);
    Table table = Table::open(path);
    EXPECT_EQ(table.recordCount(), 2000u);
    EXPECT_EQ(table.findPrefix(0, "C01500"), 1500u);
    EXPECT_EQ(table.decodedValues(), 0u);
    for (std::size_t row = 1000; row < 1020; ++row) {
        table.value(row, 0);
        table.value(row, 1);
    }
    EXPECT_EQ(table.decodedValues(), 40u);
}

TEST_F(CustomerFile, ValuesThatDoNotFitAreRefusedAndNothingIsWritten) {
    make(1);
    Table table = Table::open(path);
    const std::string before = testing::readBytes(path);
    struct Case {
        const char* what;
        std::size_t field;
        Value value;
        const char* message;
    } cases[] = {
        {"long text", 0, std::string("C0000000001"), "does not fit its 10"},
        {"wide number", 2, std::int64_t{1234567}, "does not fit its 6 characters"},
        {"text in a number", 2, std::string("12a"), "'12a' is not a number"},
        {"logical in text", 1, true, "cannot hold a logical value"},
        {"date in number", 3, Date{2020, 1, 1}, "cannot hold a date"},
    };
    for (const auto& c : cases) {
        try {
            table.setValue(0, c.field, c.value);
            ADD_FAILURE() << c.what << " was written";
        } catch (const EDBEngineError& e) {
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
            EXPECT_NE(e.message().find("CLIENTES.dbf"), std::string::npos) << e.message();
        }
        std::vector<Value> record(4);
        record[c.field] = c.value;
        EXPECT_THROW(table.appendRecord(record), EDBEngineError) << c.what;
    }
    EXPECT_EQ(testing::readBytes(path), before);
    table.setValue(0, 2, std::string(" 42 ")); // numeric text is a number
    EXPECT_EQ(table.value(0, 2), Value(std::int64_t{42}));
    table.setValue(0, 2, NoValue{});
    EXPECT_EQ(table.value(0, 2), Value(NoValue{}));
}

TEST_F(CustomerFile, ReadOnlyTableRefusesEveryChange) {
    make(2);
    Table table = Table::open(path, OpenMode::ReadOnly);
    EXPECT_TRUE(table.isReadOnly());
    EXPECT_EQ(table.findPrefix(0, "C00001"), 1u);
    for (auto change : std::vector<std::function<void()>>{
             [&] { table.appendBlank(); }, [&] { table.deleteRecord(0); },
             [&] { table.setValue(0, 1, std::string("x")); }}) {
        try {
            change();
            ADD_FAILURE() << "changed";
        } catch (const EDBEngineError& e) {
            EXPECT_NE(e.message().find("read-only"), std::string::npos) << e.message();
        }
    }
}

TEST_F(CustomerFile, UnwritableFileOpensReadOnly) {
    make(1);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read);
    if (marbete::testing::writesReadOnlyFiles()) {
        GTEST_SKIP() << "this user writes even read-only files (root, or Wine run by root): the "
                        "fallback cannot be shown";
    }
    Table table = Table::open(path);
    EXPECT_TRUE(table.isReadOnly());
    EXPECT_EQ(table.recordCount(), 1u);
    EXPECT_THROW(table.appendBlank(), EDBEngineError);
}

TEST_F(CustomerFile, ProductionIndexBlocksChanges) {
    make(1);
    testing::writeBytes(dir / "clientes.MDX", "not read");
    Table table = Table::open(path);
    ASSERT_TRUE(table.hasProductionIndex());
    EXPECT_EQ(table.productionIndexFile()->filename(), "clientes.MDX");
    EXPECT_EQ(table.value(0, 0), Value(code(0)));
    try {
        table.setValue(0, 1, std::string("x"));
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("clientes.MDX"), std::string::npos) << e.message();
    }
}

TEST_F(CustomerFile, HeaderIndexFlagAloneBlocksChanges) {
    make(1);
    std::string bytes = testing::readBytes(path);
    bytes[28] = 0x01;
    testing::writeBytes(path, bytes);
    Table table = Table::open(path);
    EXPECT_EQ(table.productionIndexFile()->filename(), "CLIENTES.mdx");
    EXPECT_THROW(table.appendBlank(), EDBEngineError);
}

TEST_F(CustomerFile, RefreshSeesWhatAnotherOpenerDid) {
    make(3);
    Table mine = Table::open(path);
    Table theirs = Table::open(path);
    ASSERT_EQ(mine.recordCount(), 3u);
    theirs.setValue(theirs.appendBlank(), 0, std::string("NUEVO"));
    theirs.deleteRecord(0);
    theirs.setValue(0, 1, std::string("CAMBIADO")); // record 2, seen at once through the map
    EXPECT_EQ(mine.value(1, 1), Value(std::string("CAMBIADO")));
    EXPECT_TRUE(mine.refresh());
    EXPECT_EQ(mine.recordCount(), 3u);
    EXPECT_EQ(mine.value(2, 0), Value(std::string("NUEVO")));
    EXPECT_EQ(mine.findPrefix(0, "NUEVO"), 2u);
    EXPECT_FALSE(mine.refresh());
    // Appending from here counts the other's records first.
    std::size_t row = mine.appendBlank();
    EXPECT_EQ(row, 3u);
    EXPECT_EQ(mine.storedRecordCount(), 5u);
}

// The search's refresh reads only the header's count; the full one finds deletions too. A
// followed row moves with its record, or to the next visible one when its record is deleted.
TEST_F(CustomerFile, RefreshFollowsTheRecordOfARow) {
    const struct {
        const char* name;
        std::function<void(Table&)> theirs;
        bool full; // refresh() rather than refreshAppended()
        bool changed;
        std::size_t count;
        std::size_t followed; // where row 2 (C00002) went
        const char* there;    // the record now at that row, or nothing past the end
    } cases[] = {
        {"nothing, full", [](Table&) {}, true, false, 5, 2, "C00002"},
        {"nothing, appended only", [](Table&) {}, false, false, 5, 2, "C00002"},
        {"an append, appended only", [](Table& t) { t.appendBlank(); }, false, true, 6, 2,
         "C00002"},
        {"a deletion before it, full", [](Table& t) { t.deleteRecord(0); }, true, true, 4, 1,
         "C00002"},
        {"a deletion before it and an append, appended only",
         [](Table& t) {
             t.deleteRecord(0);
             t.appendBlank();
         },
         false, true, 5, 1, "C00002"},
        {"its own deletion, full", [](Table& t) { t.deleteRecord(2); }, true, true, 4, 2, "C00003"},
        {"its own deletion and those after it, full",
         [](Table& t) {
             t.deleteRecord(4);
             t.deleteRecord(3);
             t.deleteRecord(2);
         },
         true, true, 2, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        make(5);
        Table mine = Table::open(path);
        ASSERT_EQ(mine.recordCount(), 5u);
        {
            Table theirs = Table::open(path);
            c.theirs(theirs);
        }
        std::size_t row = 2;
        EXPECT_EQ(c.full ? mine.refresh(&row) : mine.refreshAppended(&row), c.changed);
        EXPECT_EQ(mine.recordCount(), c.count);
        EXPECT_EQ(row, c.followed);
        if (c.there != nullptr) {
            EXPECT_EQ(mine.value(row, 0), Value(std::string(c.there)));
        }
    }
}

TEST(TableFiles, FoundWhateverTheirLetterCase) {
    ScratchDir dir;
    Table::create(dir / "clientes.DBF", {{"A", 'C', 1}});
    testing::writeBytes(dir / "CLIENTES.fpt", std::string(512, '\0'));
    auto found = findIgnoringCase(dir.path(), "CLIENTES.dbf");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename(), "clientes.DBF");
    EXPECT_EQ(findIgnoringCase(dir.path(), "clientes.dbf2"), std::nullopt);
    EXPECT_EQ(companionFile(*found, ".FPT")->filename(), "CLIENTES.fpt");
    // A 0x03 table with a memo file beside it is a FoxPro table.
    EXPECT_EQ(Table::open(*found).dialect(), Dialect::FoxPro2);
}

TEST(TableFiles, OpenFailuresNameTheFile) {
    ScratchDir dir;
    struct Case {
        std::filesystem::path path;
        const char* message;
    } cases[] = {
        {dir / "NOHAY.dbf", "does not exist"},
        {dir.path(), "is a folder"},
    };
    for (const auto& c : cases) {
        try {
            Table::open(c.path);
            ADD_FAILURE() << c.path;
        } catch (const EDBEngineError& e) {
            EXPECT_NE(e.message().find(c.path.string()), std::string::npos) << e.message();
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
        }
    }
}

TEST(TableCreate, RefusesUnsoundDefinitions) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::vector<FieldSpec> fields;
        CreateOptions options;
        const char* message;
    } cases[] = {
        {"no field", {}, {}, "1 to 254 fields"},
        {"long name", {{"NOMBRE_LARGO", 'C', 5}}, {}, "1 to 10 characters"},
        {"odd name", {{"A-B", 'C', 5}}, {}, "letters, digits"},
        {"twice", {{"A", 'C', 5}, {"a", 'N', 3}}, {}, "two fields are called A"},
        {"long text", {{"A", 'C', 255}}, {}, "1 to 254 bytes"},
        {"decimals", {{"A", 'N', 4, 3}}, {}, "more decimals"},
        {"integer in dBASE III", {{"A", 'I'}}, {}, "cannot hold"},
        {"code page", {{"A", 'C', 1}}, {0x03, 932}, "code page 932"},
        {"version", {{"A", 'C', 1}}, {0x8B, 1252}, "only dBASE III"},
    };
    for (const auto& c : cases) {
        try {
            Table::create(dir / "t.dbf", c.fields, c.options);
            ADD_FAILURE() << c.what;
        } catch (const EDBEngineError& e) {
            EXPECT_NE(e.message().find(c.message), std::string::npos)
                << c.what << ": " << e.message();
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "t.dbf")) << c.what;
    }
    Table::create(dir / "t.dbf", {{"A", 'C', 1}});
    EXPECT_THROW(Table::create(dir / "t.dbf", {{"B", 'C', 1}}), EDBEngineError);
    EXPECT_EQ(Table::open(dir / "t.dbf").fields()[0].name, "A");
    Table::create(dir / "t.dbf", {{"B", 'C', 1}}, {0x03, 1252, true});
    EXPECT_EQ(Table::open(dir / "t.dbf").fields()[0].name, "B");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TableCreate, VisualFoxProTypesRoundTrip) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    ScratchDir dir;
    Table::create(dir / "v.dbf",
                  {{"I", 'I'}, {"Y", 'Y'}, {"T", 'T'}, {"B", 'B'}, {"D", 'D'}, {"L", 'L'}},
                  {0x30, 1252});
    Table table = Table::open(dir / "v.dbf");
    EXPECT_EQ(table.dialect(), Dialect::VisualFoxPro);
    const RecordIdentity record = table.identify(table.appendBlank());
    const Value values[] = {std::int64_t{-123456},
                            Currency{-15000},
                            DateTime{{2024, 2, 29}, 23, 59, 58, 0},
                            2.5,
                            Date{1999, 12, 31},
                            false};
    std::vector<FieldChange> changes;
    for (std::size_t f = 0; f < 6; ++f) {
        changes.push_back({f, values[f]});
    }
    table.setValues(record, changes);
    for (std::size_t f = 0; f < 6; ++f) {
        EXPECT_EQ(table.value(0, f), values[f]) << f;
    }
    EXPECT_EQ(table.findNumber(1, -1.5), 0u);
    EXPECT_EQ(table.findNumber(0, std::int64_t{-123456}), 0u);
    EXPECT_EQ(testing::engineRows(table), testing::pythonRows(dir / "v.dbf"));
}

} // namespace
} // namespace marbete::dbase
