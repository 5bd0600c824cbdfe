// The table engine with its production index: which tag a search runs in and what it finds, on
// tables with .cdx files of every kind of tag and on copies of the real FoxPro and dBASE IV
// samples; a damaged index (stored order, one report, no changes); and changes through the
// engine, after each of which our checker and Perl's XBase::Index find every record by its key.

#include "cdx_writer.h"
#include "core/error.h"
#include "index_verify.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace marbete::dbase {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(MARBETE_SOURCE_DIR) / "tests" / "dbase" / "fixtures";

// A table searched through the engine as the customer table searches it: the record number
// found in index order, 0 for none; nothing when the search runs in stored order.
std::optional<std::size_t> indexedRecord(const Table& table, const std::string& field,
                                         const std::string& text, NumberFormat numbers = {}) {
    auto found = table.findInIndexOrder(*table.fieldIndex(field), text, numbers);
    if (!found) {
        return std::nullopt;
    }
    return found->row ? table.recordNumber(*found->row) : 0;
}

// --- which tag: a FoxPro table whose stored order and name order differ

const std::vector<std::string> kNames = {"GARCIA LUIS", "GARCIA ANA", "garcia eva", "GARCIA BEA",
                                         "ZAPATA"};
const std::vector<std::string> kCities = {"LEON", "AGUA", "LIMA", "ROMA", "PISA"};

std::string padded(std::string text, std::size_t length) {
    text.resize(length, ' ');
    return text;
}

// A tag over the sample names in the order `key` gives; `descending` reverses it.
testing::CdxTagToBuild tagOf(const std::string& name, const std::string& expression,
                          std::function<std::string(std::size_t)> key, bool descending = false) {
    testing::CdxTagToBuild tag;
    tag.name = name;
    tag.keyExpression = expression;
    tag.descending = descending;
    tag.keyLength = key(0).size();
    for (std::size_t r = 0; r < kNames.size(); ++r) {
        tag.entries.emplace_back(key(r), static_cast<std::uint32_t>(r + 1));
    }
    std::sort(tag.entries.begin(), tag.entries.end());
    if (descending) {
        std::reverse(tag.entries.begin(), tag.entries.end());
    }
    return tag;
}

std::string nameKey(std::size_t r) {
    return padded(kNames[r], 20);
}

std::string upperNameKey(std::size_t r) {
    std::string key = nameKey(r);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return key;
}

struct ChoiceCase {
    const char* name;
    std::function<testing::CdxTagToBuild()> tag;
    std::optional<std::size_t> expected; // record found in index order; nothing: stored order
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class IndexOrderChoice : public ::testing::TestWithParam<ChoiceCase> {
protected:
    void SetUp() override {
        Table::create(dir_ / "CLIENTES.dbf", {{"NOMBRE", 'C', 20}, {"CIUDAD", 'C', 10}},
                      {0x03, 1252, false},
                      [r = std::size_t{0}](std::vector<Value>& record) mutable {
                          if (r == kNames.size()) {
                              return false;
                          }
                          record = {Value(kNames[r]), Value(kCities[r])};
                          ++r;
                          return true;
                      });
    }
    testing::ScratchDir dir_;
};

TEST_P(IndexOrderChoice, SearchesInTheChosenTagsOrderOrInStoredOrder) {
    testing::writeBytes(dir_ / "CLIENTES.cdx", testing::buildCdx({GetParam().tag()}));
    Table table = Table::open(dir_ / "CLIENTES.dbf");
    EXPECT_EQ(indexedRecord(table, "nombre", "GARCIA"), GetParam().expected);
    EXPECT_EQ(table.takeIndexProblem(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, IndexOrderChoice,
    ::testing::Values(
        ChoiceCase{"ExactKey", [] { return tagOf("NOMBRE", "NOMBRE", nameKey); }, 2},
        ChoiceCase{"KeyBeginningWithTheField",
                   [] {
                       return tagOf("NOMCIU", "NOMBRE+CIUDAD", [](std::size_t r) {
                           return nameKey(r) + padded(kCities[r], 10);
                       });
                   },
                   2},
        ChoiceCase{"UpperIsAnExpression",
                   [] { return tagOf("NOMBREU", "UPPER(NOMBRE)", upperNameKey); }, std::nullopt},
        ChoiceCase{"Descending", [] { return tagOf("NOMBRED", "NOMBRE", nameKey, true); },
                   std::nullopt},
        ChoiceCase{"Filtered",
                   [] {
                       auto tag = tagOf("NOMBREF", "NOMBRE", nameKey);
                       tag.forExpression = "!DELETED()";
                       return tag;
                   },
                   std::nullopt},
        ChoiceCase{"GeneralCollationFoldsLetterCase",
                   [] {
                       auto tag = tagOf("NOMBREG", "NOMBRE", upperNameKey);
                       tag.collationName = "GENERAL";
                       return tag;
                   },
                   std::nullopt},
        ChoiceCase{"NoTagOnTheField",
                   [] {
                       return tagOf("CIUDAD", "CIUDAD",
                                    [](std::size_t r) { return padded(kCities[r], 10); });
                   },
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IndexOrderChoice, PassesOverDeletedRecordsWhichTheIndexKeeps) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::writeBytes(dir_ / "CLIENTES.cdx",
                        testing::buildCdx({tagOf("NOMBRE", "NOMBRE", nameKey)}));
    {
        Table writer = Table::open(dir_ / "CLIENTES.dbf");
        writer.deleteRecord(1); // GARCIA ANA, record 2: FoxPro keeps its key
        EXPECT_EQ(testing::verifyTableIndex(writer), "");
    }
    Table table = Table::open(dir_ / "CLIENTES.dbf");
    const auto found = table.findInIndexOrder(0, "GARCIA", {});
    ASSERT_TRUE(found && found->row);
    EXPECT_EQ(table.recordNumber(*found->row), 4u); // GARCIA BEA, at visible row 2
    EXPECT_EQ(*found->row, 2u);
    EXPECT_EQ(indexedRecord(table, "NOMBRE", "garcia"), 3u); // letter case counts
    EXPECT_EQ(indexedRecord(table, "NOMBRE", "GARCIAS"), 0u);
}

// --- the samples: FoxPro .cdx and dBASE IV .mdx, copied with their index

// Copies a sample table with its companions (same stem) into `dir`.
fs::path copySample(const testing::ScratchDir& dir, const std::string& table) {
    const fs::path from = kFixtures / table;
    for (const auto& entry : fs::directory_iterator(from.parent_path())) {
        if (entry.path().stem() == from.stem()) {
            fs::copy_file(entry.path(), dir / entry.path().filename().string());
            fs::permissions(dir / entry.path().filename().string(), fs::perms::owner_write,
                            fs::perm_options::add);
        }
    }
    return dir / from.filename().string();
}

struct SampleCase {
    const char* name;
    const char* table;
    const char* field;
    const char* text;
    char decimalSeparator;
    long expected; // record number; 0 for none; -1 for EVariantError
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.name;
}

class SampleSearch : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleSearch, FindsTheFirstMatchInKeyOrder) {
    const SampleCase& c = GetParam();
    testing::ScratchDir dir;
    Table table = Table::open(copySample(dir, c.table));
    NumberFormat numbers;
    numbers.decimalSeparator = c.decimalSeparator;
    numbers.thousandsSeparator = c.decimalSeparator == ',' ? '.' : ',';
    if (c.expected < 0) {
        try {
            indexedRecord(table, c.field, c.text, numbers);
            FAIL() << "no conversion error";
        } catch (const EVariantError& e) {
            EXPECT_EQ(e.message(), "Invalid variant type conversion");
        }
        return;
    }
    EXPECT_EQ(indexedRecord(table, c.field, c.text, numbers), static_cast<std::size_t>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleSearch,
    ::testing::Values(
        // CALLS, CONTACTS, CONTACT_TYPES in key order; the file holds them otherwise.
        SampleCase{"CharacterPrefix", "foxprodb/setup.dbf", "key_name", "CONTACT", '.', 2},
        SampleCase{"CharacterNoMatch", "foxprodb/setup.dbf", "KEY_NAME", "calls", '.', 0},
        SampleCase{"IntegerKey", "foxprodb/contacts.dbf", "CONTACT_ID", "3", '.', 3},
        SampleCase{"IntegerKeyNoNumber", "foxprodb/contacts.dbf", "CONTACT_ID", "3x", '.', -1},
        SampleCase{"DuplicateKeysTakeTheFirst", "foxprodb/calls.dbf", "CONTACT_ID", "1", '.', 1},
        SampleCase{"MdxPrefix", "dbase4mdx/TEST.DBF", "TEST1", "test", '.', 1},
        SampleCase{"MdxNumberByTheLocalesDecimalComma", "dbase4mdx/TEST.DBF", "TEST2", "15,0", ',',
                   3},
        SampleCase{"MdxNotANumber", "dbase4mdx/TEST.DBF", "TEST2", "quince", '.', -1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a damaged index

struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
    const char* refusal; // what a change is told
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedTableIndex : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTableIndex, SearchesInStoredOrderReportsOnceAndRefusesChanges) {
    testing::ScratchDir dir;
    const fs::path dbf = copySample(dir, "foxprodb/setup.dbf");
    GetParam().damage(dir / "setup.CDX");
    const std::string tableBefore = testing::readBytes(dbf);
    const std::string indexBefore = testing::readBytes(dir / "setup.CDX");
    Table table = Table::open(dbf);
    EXPECT_EQ(table.findInIndexOrder(0, "CONTACT", {}), std::nullopt);
    const auto problem = table.takeIndexProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("setup."), std::string::npos) << *problem;
    EXPECT_EQ(table.findInIndexOrder(0, "CONTACT", {}), std::nullopt);
    EXPECT_EQ(table.takeIndexProblem(), std::nullopt);
    // The table itself still reads, in stored order.
    EXPECT_TRUE(table.findPrefix(0, "CONTACT"));
    auto refusedNamingTheIndex = [&](auto change) {
        try {
            change();
            ADD_FAILURE() << "a table with a damaged index was changed";
        } catch (const EDBEngineError& e) {
            EXPECT_NE(e.message().find(GetParam().refusal), std::string::npos) << e.message();
        }
    };
    refusedNamingTheIndex([&] { table.setValue(0, 0, Value(std::string("X"))); });
    refusedNamingTheIndex([&] { table.appendBlank(); });
    refusedNamingTheIndex([&] { table.deleteRecord(0); });
    EXPECT_EQ(testing::readBytes(dbf), tableBefore);
    EXPECT_EQ(testing::readBytes(dir / "setup.CDX"), indexBefore);
    EXPECT_EQ(table.takeIndexProblem(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedTableIndex,
    ::testing::Values(
        DamageCase{"Zeros",
                   [](const fs::path& p) { testing::writeBytes(p, std::string(512, '\0')); },
                   "has the index setup.CDX, which cannot be read (Index file "},
        DamageCase{"CutAfterItsTagList", [](const fs::path& p) { fs::resize_file(p, 1024 + 512); },
                   "has the index setup.CDX, which cannot be read (Index file "},
        // The header declares it: the name is the table's, with FoxPro's extension.
        DamageCase{"Missing", [](const fs::path& p) { fs::remove(p); },
                   "has the index setup.cdx, which is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- changes keep the index current

TEST(IndexedChanges, FoxProContactsEditsAppendsAndDeletions) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::ScratchDir dir;
    const fs::path dbf = copySample(dir, "foxprodb/contacts.dbf");
    Table table = Table::open(dbf);
    ASSERT_FALSE(table.isReadOnly());
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    const std::size_t id = *table.fieldIndex("CONTACT_ID");
    const std::size_t type = *table.fieldIndex("CONTACT_TY");

    table.setValue(table.identify(1), id, Value(std::int64_t{100}));
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    EXPECT_EQ(indexedRecord(table, "CONTACT_ID", "100"), 2u);

    table.setValues(table.identify(3),
                    {{id, Value(std::int64_t{-5})}, {type, Value(std::int64_t{9})}});
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    EXPECT_EQ(indexedRecord(table, "CONTACT_ID", "-5"), 4u);

    std::vector<Value> values(table.fields().size(), NoValue{});
    values[id] = std::int64_t{7};
    const std::size_t added = table.appendRecord(values);
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    EXPECT_EQ(indexedRecord(table, "CONTACT_ID", "7"), added);

    table.deleteRecord(0);
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    EXPECT_EQ(indexedRecord(table, "CONTACT_ID", "1"), 0u); // kept in the index, passed over

    // A candidate tag refuses a duplicate before anything is written.
    const std::string tableBefore = testing::readBytes(dbf);
    const std::string indexBefore = testing::readBytes(dir / "contacts.CDX");
    try {
        table.setValue(1, id, Value(std::int64_t{100}));
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.message(), "Uniqueness of index CONTACT_ID is violated.");
    }
    EXPECT_EQ(testing::readBytes(dbf), tableBefore);
    EXPECT_EQ(testing::readBytes(dir / "contacts.CDX"), indexBefore);
}

TEST(IndexedChanges, FoxProCharacterKeysMoveInKeyOrder) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::ScratchDir dir;
    Table table = Table::open(copySample(dir, "foxprodb/setup.dbf"));
    table.setValue(2, 0, Value(std::string("AAA first now")));
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    EXPECT_EQ(indexedRecord(table, "KEY_NAME", "AAA"), 3u);
    for (const char* name : {"zeta", "mid key", "CONTACT_ZZ"}) {
        std::vector<Value> values(table.fields().size(), NoValue{});
        values[0] = std::string(name);
        table.appendRecord(values);
        ASSERT_EQ(testing::verifyTableIndex(table), "") << name;
    }
    EXPECT_EQ(indexedRecord(table, "KEY_NAME", "mid"), 5u);
    table.appendBlank();
    ASSERT_EQ(testing::verifyTableIndex(table), "");
}

TEST(IndexedChanges, DBaseMdxEditsAppendsAndDeletions) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    testing::ScratchDir dir;
    Table table = Table::open(copySample(dir, "dbase4mdx/TEST.DBF"));
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    table.setValues(table.identify(0),
                    {{0, Value(std::string("a new first"))}, {1, Value(std::int64_t{12})}});
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    EXPECT_EQ(indexedRecord(table, "TEST1", "a new"), 1u);
    for (int i = 0; i < 40; ++i) {
        table.appendRecord(
            {Value("name " + std::to_string(i * 7 % 40)), Value(std::int64_t{i * 37 % 1000})});
    }
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    EXPECT_EQ(indexedRecord(table, "TEST2", "12"), 1u);
    table.deleteRecord(0);
    ASSERT_EQ(testing::verifyTableIndex(table), "");
    EXPECT_EQ(indexedRecord(table, "TEST2", "12"), 0u);
}

TEST(IndexedChanges, ATagThisProgramCannotMaintainKeepsTheTableUnchanged) {
    testing::ScratchDir dir;
    Table::create(dir / "T.dbf", {{"NOMBRE", 'C', 20}});
    testing::CdxTagToBuild tag;
    tag.name = "SONIDO";
    tag.keyExpression = "SOUNDEX(NOMBRE)";
    tag.keyLength = 4;
    testing::writeBytes(dir / "T.cdx", testing::buildCdx({tag}));
    const std::string before = testing::readBytes(dir / "T.dbf");
    Table table = Table::open(dir / "T.dbf");
    try {
        table.appendBlank();
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("has the index T.cdx, whose tag SONIDO (SOUNDEX(NOMBRE)) this "
                                   "program does not maintain"),
                  std::string::npos)
            << e.message();
    }
    EXPECT_EQ(testing::readBytes(dir / "T.dbf"), before);
    EXPECT_EQ(table.takeIndexProblem(), std::nullopt); // the refusal said it
}

} // namespace
} // namespace marbete::dbase
