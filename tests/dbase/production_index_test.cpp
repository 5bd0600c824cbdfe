// The production index reader against real FoxPro .cdx and dBASE IV .mdx files, with Perl's
// XBase::Index as the independent reader, plus trees of several levels, the tag choice of a
// search, key encodings and damaged files.

#include "cdx_writer.h"
#include "core/error.h"
#include "dbase/index/index_key.h"
#include "dbase/index/index_tag_choice.h"
#include "dbase/index/production_index.h"
#include "dbase/table.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace marbete::dbase {
namespace {

using testing::buildCdx;
using testing::CdxTagToBuild;

// The directory comes from a build-time macro, so the tests find the samples from whatever
// directory they are run in. Its parent, tests/dbase, also holds the Perl script that xbaseWalk()
// runs.
const std::filesystem::path kFixtures =
    std::filesystem::path(MARBETE_SOURCE_DIR) / "tests" / "dbase" / "fixtures";

// The table's production index as the engine finds and reads it.
ProductionIndex openIndexOf(const std::filesystem::path& table) {
    // Opened read-only, so the shared fixtures stay as they are. The table is closed when this
    // function returns, so the index handed back has to work without it.
    Table t = Table::open(table, OpenMode::ReadOnly);
    const auto file = t.productionIndexFile();
    // A throw, because gtest's ASSERT macros return void and cannot stand in a function that
    // returns a value.
    if (!file) {
        throw std::runtime_error("no index beside " + table.string());
    }
    return ProductionIndex::open(*file, testing::indexFormatOf(*file), t.fields());
}

// The lines sorted, each ending in a newline: tags compared whatever order a reader lists them in.
std::string sortedLines(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const auto& line : lines) {
        all += line + "\n";
    }
    return all;
}

// "TAG:1 2 3" per tag: its record numbers in key order.
std::string walkAll(const ProductionIndex& index) {
    std::vector<std::string> lines;
    for (const IndexTag& tag : index.tags()) {
        std::string line = tag.name + ":";
        // Empty text is at or before every key, so the cursor starts at the tag's first entry and
        // the loop below lists the whole tag. A tag without entries gives just "TAG:".
        auto cursor = index.seekFirstAtLeast(tag, "");
        bool first = true;
        while (auto entry = cursor->next()) {
            line += (first ? "" : " ") + std::to_string(entry->recordNumber);
            first = false;
        }
        lines.push_back(line);
    }
    return sortedLines(std::move(lines));
}

// The same as Perl's XBase::Index walks the file (xbase_index_keys.pl prints "TAG RECORD KEY
// FOUND" per entry in key order and "TAG end" after each tag).
std::string xbaseWalk(const std::filesystem::path& indexFile) {
    // This runs Perl, so each test calling it first goes through MARBETE_SKIP_WITHOUT_TOOLS().
    std::istringstream out(testing::toolOutput(
        "/usr/bin/perl", {kFixtures.parent_path() / "xbase_index_keys.pl", indexFile}));
    std::map<std::string, std::string> records;
    for (std::string line; std::getline(out, line);) {
        std::istringstream words(line);
        std::string tag;
        std::string record;
        // Only the first two words are taken. The key and the found mark after them stay unread,
        // so blanks inside a key do no harm.
        words >> tag >> record;
        // The lookup creates the tag's entry even on its "end" line. A tag with no records thus
        // comes out as "TAG:", the same as in walkAll(), instead of being missing from the
        // comparison.
        std::string& listed = records[tag];
        if (record != "end") {
            listed += (listed.empty() ? "" : " ") + record;
        }
    }
    std::vector<std::string> lines;
    for (const auto& [tag, listed] : records) {
        lines.push_back(tag + ":" + listed);
    }
    return sortedLines(std::move(lines));
}

// --- the sample files

struct TagCase {
    const char* table;
    const char* tag;
    const char* expression;
    bool unique;
    char keyType;
    int keyLength;
};

class SampleTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(SampleTags, ReadsTheTagsHeader) {
    const TagCase& c = GetParam();
    ProductionIndex index = openIndexOf(kFixtures / c.table);
    // The name is compared with its letter case, so the cases give tag names in capitals even
    // where the key expression is in small letters.
    auto tag = std::find_if(index.tags().begin(), index.tags().end(),
                            [&](const IndexTag& t) { return t.name == c.tag; });
    ASSERT_NE(tag, index.tags().end());
    // The expression must come back in the letter case stored in the file: TEST.MDX holds both
    // "TEST1" and "test2".
    EXPECT_EQ(tag->keyExpression, c.expression);
    EXPECT_EQ(tag->unique, c.unique);
    EXPECT_EQ(tag->keyType, c.keyType);
    EXPECT_EQ(tag->keyLength, c.keyLength);
    EXPECT_FALSE(tag->descending);
    EXPECT_FALSE(tag->hasFilter());
    EXPECT_TRUE(tag->comparesLetterCase());
}

// The key length is that of the stored key, not of the number's printed form: an integer key takes
// 4 bytes, as encodeFoxProInteger() makes it, and a dBASE number 12, the length of the BCD key
// decoded in DBaseDecimalKeysHoldTheirValue.
INSTANTIATE_TEST_SUITE_P(
    Samples, SampleTags,
    ::testing::Values(TagCase{"foxprodb/contacts.dbf", "CONTACT_ID", "contact_id", true, 'I', 4},
                      TagCase{"foxprodb/contacts.dbf", "TYPE_ID", "contact_type_id", false, '?', 4},
                      TagCase{"foxprodb/calls.dbf", "CONTACT_ID", "contact_id", false, 'I', 4},
                      TagCase{"foxprodb/setup.dbf", "KEY_NAME", "key_name", true, 'C', 50},
                      TagCase{"dbase4mdx/TEST.DBF", "TEST1", "TEST1", false, 'C', 50},
                      TagCase{"dbase4mdx/TEST.DBF", "TEST2", "test2", false, 'N', 12}),
    [](const auto& info) {
        // The tag is part of the name because a table may appear twice, and gtest wants each name
        // unique: the first case becomes contacts_CONTACT_ID. It also accepts only letters, digits
        // and underscores, hence the replacement of hyphens.
        std::string name =
            std::filesystem::path(info.param.table).stem().string() + "_" + info.param.tag;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

class SampleWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleWalk, KeyOrderAgreesWithXBaseIndex) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    const auto table = kFixtures / GetParam();
    ProductionIndex index = openIndexOf(table);
    // Perl gets the file name the index itself reports, so both readers walk the same file.
    EXPECT_EQ(walkAll(index), xbaseWalk(index.fileName()));
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleWalk,
                         ::testing::Values("foxprodb/contacts.dbf", "foxprodb/calls.dbf",
                                           "foxprodb/setup.dbf", "foxprodb/types.dbf",
                                           "dbase4mdx/TEST.DBF"),
                         [](const auto& info) {
                             return std::filesystem::path(info.param).stem().string();
                         });

struct SeekCase {
    const char* name;
    const char* table;
    const char* tag;
    const char* text;
    char decimalSeparator;
    long expected; // record number; 0 for none; -1 for EVariantError
};

class SampleSeek : public ::testing::TestWithParam<SeekCase> {};

// Text keys match by prefix, number keys only when equal. In TEST2, 15 is record 3 and 20 is
// record 2, yet "16" finds nothing: the next greater key is not taken for a match.
TEST_P(SampleSeek, FindsTheFirstMatchInKeyOrder) {
    const SeekCase& c = GetParam();
    ProductionIndex index = openIndexOf(kFixtures / c.table);
    auto tag = std::find_if(index.tags().begin(), index.tags().end(),
                            [&](const IndexTag& t) { return t.name == c.tag; });
    ASSERT_NE(tag, index.tags().end());
    NumberFormat format;
    format.decimalSeparator = c.decimalSeparator;
    // The two separators must differ, so each decimal separator brings the other as thousands
    // separator: ',' gives '.', and '.' gives ','.
    format.thousandsSeparator = c.decimalSeparator == ',' ? '.' : ',';
    if (c.expected < 0) {
        // A try block in place of EXPECT_THROW, because the message is checked as well as the
        // type. FAIL() ends the test when nothing is thrown.
        try {
            index.findFirst(*tag, c.text, format);
            FAIL() << "no conversion error";
        } catch (const EVariantError& e) {
            EXPECT_EQ(e.message(), "Invalid variant type conversion");
        }
        return;
    }
    auto found = index.findFirst(*tag, c.text, format);
    // Record numbers begin at 1, which leaves 0 free to mean that nothing was found.
    EXPECT_EQ(found.value_or(0), static_cast<std::uint32_t>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleSeek,
    ::testing::Values(
        // CALLS, CONTACTS, CONTACT_TYPES: "S" sorts before "_"
        SeekCase{"PrefixOfTwoTakesTheFirstInKeyOrder", "foxprodb/setup.dbf", "KEY_NAME", "CONTACT",
                 '.', 2},
        SeekCase{"LongerPrefix", "foxprodb/setup.dbf", "KEY_NAME", "CONTACT_", '.', 3},
        SeekCase{"EmptyTextTakesTheFirstKey", "foxprodb/setup.dbf", "KEY_NAME", "", '.', 1},
        SeekCase{"SmallLettersDoNotMatchCapitals", "foxprodb/setup.dbf", "KEY_NAME", "calls", '.',
                 0},
        SeekCase{"BeyondTheLastKey", "foxprodb/setup.dbf", "KEY_NAME", "Z", '.', 0},
        SeekCase{"IntegerKey", "foxprodb/contacts.dbf", "CONTACT_ID", "3", '.', 3},
        SeekCase{"IntegerKeyRoundsHalfToEven", "foxprodb/contacts.dbf", "CONTACT_ID", "2.5", '.',
                 2},
        SeekCase{"IntegerKeyAbsent", "foxprodb/contacts.dbf", "CONTACT_ID", "9", '.', 0},
        SeekCase{"IntegerKeyNoNumber", "foxprodb/contacts.dbf", "CONTACT_ID", "3x", '.', -1},
        SeekCase{"DuplicateKeysTakeTheFirst", "foxprodb/calls.dbf", "CONTACT_ID", "1", '.', 1},
        SeekCase{"MdxPrefix", "dbase4mdx/TEST.DBF", "TEST1", "test", '.', 1},
        SeekCase{"MdxDigitSortsFirst", "dbase4mdx/TEST.DBF", "TEST1", "0", '.', 3},
        SeekCase{"MdxCapitalsDoNotMatch", "dbase4mdx/TEST.DBF", "TEST1", "TEST", '.', 0},
        SeekCase{"MdxNumber", "dbase4mdx/TEST.DBF", "TEST2", "15", '.', 3},
        SeekCase{"MdxNumberWithDecimals", "dbase4mdx/TEST.DBF", "TEST2", " 20.00 ", '.', 2},
        SeekCase{"MdxNumberByLocaleDecimalComma", "dbase4mdx/TEST.DBF", "TEST2", "15,0", ',', 3},
        SeekCase{"MdxNumberNotEqual", "dbase4mdx/TEST.DBF", "TEST2", "16", '.', 0},
        SeekCase{"MdxNotANumber", "dbase4mdx/TEST.DBF", "TEST2", "quince", '.', -1},
        SeekCase{"MdxEmptyTextIsNoNumber", "dbase4mdx/TEST.DBF", "TEST2", "", '.', -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Which index belongs to a table is the engine's rule (Table::productionIndexFile()): a .cdx or
// .mdx beside the table, letter case ignored, the one of the table's own format first; the
// header's flag alone names "<stem>.mdx" (".cdx" for FoxPro). The file's extension tells its
// format.
struct CompanionCase {
    const char* name;
    const char* table; // copied as "clientes.dbf"
    bool headerDeclaresIndex;
    std::vector<std::pair<const char*, const char*>> besides; // fixture, name beside the table
    const char* expected;                                     // file name, "" for none
    std::size_t tags;                                         // tags read from it
};

class TableCompanionIndex : public ::testing::TestWithParam<CompanionCase> {};

TEST_P(TableCompanionIndex, IsTheFileTheEngineReads) {
    const CompanionCase& c = GetParam();
    testing::ScratchDir dir;
    std::string table = testing::readBytes(kFixtures / c.table);
    // Bit 0 of header byte 28 declares a production index. It is set or cleared here whatever the
    // fixture has, and the other bits are kept: 0x03 becomes 0x02 when the case declares none.
    table[28] = static_cast<char>(c.headerDeclaresIndex ? table[28] | 0x01 : table[28] & ~0x01);
    testing::writeBytes(dir / "clientes.dbf", table);
    for (const auto& [fixture, name] : c.besides) {
        // The copy gets the case's own spelling, which may differ from the table's in letter case,
        // so the engine has to match names without regard to it.
        std::filesystem::copy_file(kFixtures / fixture, dir / name);
    }
    Table t = Table::open(dir / "clientes.dbf", OpenMode::ReadOnly);
    // With no index expected there is nothing to open, so the case ends here and its tag count is
    // not looked at.
    if (std::string(c.expected).empty()) {
        EXPECT_FALSE(t.hasProductionIndex());
        EXPECT_EQ(t.productionIndexFile(), std::nullopt);
        return;
    }
    ASSERT_TRUE(t.hasProductionIndex());
    // The path must carry the spelling found on disk, such as "CLIENTES.Mdx" beside
    // "clientes.dbf". An ASSERT, because the optional is dereferenced on the next line.
    ASSERT_EQ(t.productionIndexFile(), dir / c.expected);
    const auto file = *t.productionIndexFile();
    // The format follows the index file and not the table, so an .mdx beside a FoxPro table is
    // opened as an .mdx.
    ProductionIndex index = ProductionIndex::open(file, testing::indexFormatOf(file), t.fields());
    // The count also shows whose contents were read: TEST.MDX has two tags and setup.CDX one.
    EXPECT_EQ(index.tags().size(), c.tags);
}

// The two cases with both kinds of index put them beside tables of different formats, so a fixed
// preference for either extension would fail one of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableCompanionIndex,
    ::testing::Values(
        CompanionCase{"MdxWhateverItsLetterCase",
                      "dbase4mdx/TEST.DBF",
                      true,
                      {{"dbase4mdx/TEST.MDX", "CLIENTES.Mdx"}},
                      "CLIENTES.Mdx",
                      2},
        // The header's flag is not needed: an index beside the table is read and kept current.
        CompanionCase{"MdxBesideAHeaderDeclaringNone",
                      "dbase4mdx/TEST.DBF",
                      false,
                      {{"dbase4mdx/TEST.MDX", "clientes.mdx"}},
                      "clientes.mdx",
                      2},
        CompanionCase{"MdxBesideAFoxProTable",
                      "foxprodb/setup.dbf",
                      false,
                      {{"dbase4mdx/TEST.MDX", "clientes.mdx"}},
                      "clientes.mdx",
                      2},
        CompanionCase{
            "CdxBeforeMdxBesideAFoxProTable",
            "foxprodb/setup.dbf",
            true,
            {{"dbase4mdx/TEST.MDX", "clientes.mdx"}, {"foxprodb/setup.CDX", "CLIENTES.CDX"}},
            "CLIENTES.CDX",
            1},
        CompanionCase{
            "MdxBeforeCdxBesideADBaseIVTable",
            "dbase_8b.dbf",
            true,
            {{"dbase4mdx/TEST.MDX", "clientes.mdx"}, {"foxprodb/setup.CDX", "clientes.cdx"}},
            "clientes.mdx",
            2},
        CompanionCase{"NoneBesideAndNoneDeclared", "dbase4mdx/TEST.DBF", false, {}, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProductionIndexFile, DeclaredButMissingIsAnErrorNamingTheFile) {
    testing::ScratchDir dir;
    // Only the table is copied. Its header still declares an index, which is why
    // hasProductionIndex() is true below although no index file is there.
    std::filesystem::copy_file(kFixtures / "dbase4mdx/TEST.DBF", dir / "CLIENTES.DBF");
    Table t = Table::open(dir / "CLIENTES.DBF", OpenMode::ReadOnly);
    ASSERT_TRUE(t.hasProductionIndex());
    // With no file to take a spelling from, the name is the table's stem as written plus a
    // small-letter extension: CLIENTES.DBF gives CLIENTES.mdx.
    ASSERT_EQ(t.productionIndexFile(), dir / "CLIENTES.mdx");
    try {
        // The missing file is reported here, when the index is opened. Opening the table and
        // asking for the index's name have both succeeded by now.
        ProductionIndex::open(*t.productionIndexFile(), IndexFormat::DBase4Mdx, t.fields());
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("CLIENTES.mdx cannot be opened"), std::string::npos)
            << e.message();
    }
}

// --- tag choice

struct ChoiceCase {
    const char* name;
    std::vector<IndexTag> tags;
    const char* field;
    int expected; // index into tags, -1 for none
};

// Builds a tag in memory with just the properties that the choice depends on; no index file is
// involved.
IndexTag tagOn(std::string expression, bool descending = false, std::string filter = "",
               std::string collation = "") {
    IndexTag tag;
    // Cut to ten characters, the longest name a tag can have in a .cdx. This must come before the
    // next line, which moves the expression away.
    tag.name = expression.substr(0, 10);
    tag.keyExpression = std::move(expression);
    tag.descending = descending;
    tag.forExpression = std::move(filter);
    // Copied and not moved, since the next line still asks whether the collation is empty.
    tag.collationName = collation;
    tag.collation = collation.empty() ? KeyCollation::Machine : KeyCollation::Sequence;
    return tag;
}

class TagChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(TagChoice, TakesTheFirstAscendingUnfilteredTagOnTheField) {
    // The field types matter: '+' between C fields joins texts, so the key begins with the first
    // field, while between N fields it adds, and the key then no longer begins with either value.
    const std::vector<Field> fields = {
        {"CLIENTE", 'N', 6}, {"NOMBRE", 'C', 40}, {"CIUDAD", 'C', 20}};
    const ChoiceCase& c = GetParam();
    auto chosen = chooseTagForSearch(c.tags, c.field, fields);
    // The choice is a position in the vector given, so a skipped tag still counts: when a
    // descending tag stands before an ascending one on the same field, the answer is 1.
    EXPECT_EQ(chosen ? static_cast<int>(*chosen) : -1, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TagChoice,
    ::testing::Values(
        ChoiceCase{"ExactKey", {tagOn("CIUDAD"), tagOn("NOMBRE")}, "nombre", 1},
        ChoiceCase{"ExactKeyBeatsAnEarlierKeyBeginningWithTheField",
                   {tagOn("NOMBRE+CIUDAD"), tagOn("nombre")},
                   "NOMBRE",
                   1},
        ChoiceCase{"KeyBeginningWithTheField", {tagOn("NOMBRE + CIUDAD")}, "NOMBRE", 0},
        ChoiceCase{"FieldNotFirstInTheKey", {tagOn("CIUDAD+NOMBRE")}, "NOMBRE", -1},
        ChoiceCase{"AliasedField", {tagOn("FIELD->NOMBRE")}, "NOMBRE", 0},
        ChoiceCase{"ExpressionIsNotTaken", {tagOn("UPPER(NOMBRE)")}, "NOMBRE", -1},
        ChoiceCase{"NumbersJoinedByPlusAreArithmetic", {tagOn("CLIENTE+CLIENTE")}, "CLIENTE", -1},
        ChoiceCase{"DescendingIsNotTaken", {tagOn("NOMBRE", true), tagOn("NOMBRE")}, "NOMBRE", 1},
        ChoiceCase{"FilteredIsNotTaken", {tagOn("NOMBRE", false, "!DELETED()")}, "NOMBRE", -1},
        ChoiceCase{"GeneralCollationIsChosenButSearchesInStoredOrder",
                   {tagOn("NOMBRE", false, "", "GENERAL"), tagOn("NOMBRE")},
                   "NOMBRE",
                   0},
        ChoiceCase{"NoTagOnTheField", {tagOn("CIUDAD")}, "NOMBRE", -1},
        ChoiceCase{"NoTags", {}, "NOMBRE", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- keys

TEST(IndexKeys, FoxProNumberKeysSortAsTheNumbers) {
    // The values rise strictly, so comparing each with its neighbour settles the order of all of
    // them. They cover both signs, fractions and very large exponents.
    const std::vector<double> ordered = {-1e300, -12345.5, -1, -0.25,   0,
                                         0.25,   1,        2,  12345.5, 1e300};
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        EXPECT_LT(encodeFoxProDouble(ordered[i - 1]), encodeFoxProDouble(ordered[i]))
            << ordered[i - 1] << " " << ordered[i];
    }
    // The two zeros differ in their sign bit but are equal as numbers, so they must share one key,
    // or a search for one would miss the other.
    EXPECT_EQ(encodeFoxProDouble(-0.0), encodeFoxProDouble(0.0));
    // The key is the big-endian integer with its sign bit flipped. 1 becomes 80 00 00 01, 0
    // becomes 80 00 00 00 and -1 becomes 7F FF FF FF, so comparing bytes gives the order of the
    // numbers. The length is passed because the literal holds zero bytes.
    EXPECT_EQ(encodeFoxProInteger(1), std::string("\x80\x00\x00\x01", 4));
    EXPECT_LT(encodeFoxProInteger(-1), encodeFoxProInteger(0));
}

TEST(IndexKeys, DBaseDecimalKeysHoldTheirValue) {
    for (double value : {0.0, 1.0, -1.0, 15.0, 1234.5678, -0.001, 99999999.99, 1e15}) {
        EXPECT_DOUBLE_EQ(decodeDBaseBcd(encodeDBaseBcd(value)), value) << value;
    }
    // As dBASE IV wrote 15 for an N(10) field.
    EXPECT_DOUBLE_EQ(decodeDBaseBcd(std::string("\x36\x29\x15\0\0\0\0\0\0\0\0\0", 12)), 15.0);
    // The encoder's second byte is 09 where the key above has 29, yet both decode to 15. Equal
    // numbers may thus have different bytes, so dBASE number keys have to be compared by decoded
    // value.
    EXPECT_EQ(encodeDBaseBcd(15).substr(0, 3), std::string("\x36\x09\x15", 3));
}

TEST(IndexKeys, SearchTextsReadByTheLocalesRules) {
    // The decimal separator comes first, then the thousands separator.
    const NumberFormat comma{',', '.'};
    const NumberFormat dot{'.', ','};
    EXPECT_EQ(parseLocaleNumber("1.234,5", comma), 1234.5);
    EXPECT_EQ(parseLocaleNumber("1,234.5", dot), 1234.5);
    EXPECT_EQ(parseLocaleNumber(" -7 ", dot), -7.0);
    EXPECT_EQ(parseLocaleNumber("1e3", dot), 1000.0);
    EXPECT_EQ(parseLocaleNumber(".5", dot), 0.5);
    // The whole text must be one number: an exponent needs digits, and a thousands separator
    // cannot lead. Empty text is refused too, which is why an empty search on a number tag is a
    // conversion error.
    for (const char* bad : {"", " ", "-", "1.2.3", "12a", "1e", "abc", ",5"}) {
        EXPECT_EQ(parseLocaleNumber(bad, dot), std::nullopt) << bad;
    }
}

// --- trees of several levels, written by the test and read back by XBase::Index too

std::vector<std::pair<std::string, std::uint32_t>> shuffledNames(std::size_t count) {
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    // The fixed seed gives the same entries on each run with a given standard library; another
    // library may shuffle differently, so no test should expect a particular record number.
    std::mt19937 random(12);
    std::vector<std::uint32_t> records(count);
    for (std::size_t i = 0; i < count; ++i) {
        records[i] = static_cast<std::uint32_t>(i + 1);
    }
    std::shuffle(records.begin(), records.end(), random);
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        // Pairs of equal keys, and a blank-padded tail for the leaf compression.
        std::snprintf(name, sizeof name, "GARCIA %06zu", i / 2);
        std::string key = name;
        // Padded to the 20 bytes that the callers set as keyLength; the two must change together.
        // "GARCIA 000123" has 13 characters and gets 7 blanks.
        key.resize(20, ' ');
        entries.emplace_back(key, records[i]);
    }
    // Pairs sort by key, then by record number, so of two equal keys the lower record comes first.
    // The binary search in SeeksTheFirstKeyAtOrAfterTheText needs this order too.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Writes an index of 30000 entries to disk and opens it anew for each test, keeping the entries as
// the expected answers.
class BuiltIndex : public ::testing::Test {
protected:
    void SetUp() override {
        CdxTagToBuild tag;
        tag.name = "NOMBRE";
        tag.keyExpression = "NOMBRE";
        tag.keyLength = 20;
        tag.entries = shuffledNames(30000);
        entries_ = tag.entries;
        bytes_ = buildCdx({tag});
        path_ = dir_ / "CLIENTES.cdx";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the next line opens it.
        std::ofstream(path_, std::ios::binary) << bytes_;
        index_.emplace(ProductionIndex::open(path_, IndexFormat::FoxProCdx, fields_));
    }

    // Declared before index_ and so destroyed after it: the index lets go of its file before the
    // directory goes.
    testing::ScratchDir dir_;
    std::vector<Field> fields_ = {{"NOMBRE", 'C', 20, 0, 1}};
    std::vector<std::pair<std::string, std::uint32_t>> entries_;
    std::string bytes_;
    std::filesystem::path path_;
    // Optional because the index can be opened only once SetUp() has written the file.
    std::optional<ProductionIndex> index_;
};

TEST_F(BuiltIndex, WalksEveryKeyInOrderAsXBaseIndexDoes) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    EXPECT_EQ(walkAll(*index_), xbaseWalk(path_));
}

TEST_F(BuiltIndex, SeeksTheFirstKeyAtOrAfterTheText) {
    const IndexTag* tag = index_->tagForSearch("nombre");
    ASSERT_NE(tag, nullptr);
    for (const std::string text : {"GARCIA 000000", "GARCIA 0072", "GARCIA 014999", "GARCIA 01",
                                   "GARCIA", "GARCIA 1", "GARCIA 007777 ", "A", "garcia"}) {
        // A binary search over the sorted entries gives the expected answer independently of the
        // tree. "GARCIA 0072" lands on "GARCIA 007200", the key of entries 14400 and 14401, and
        // the first of these is expected.
        auto expected = std::lower_bound(
            entries_.begin(), entries_.end(), text,
            [](const auto& entry, const std::string& t) { return entry.first < t; });
        // At or after the text is not enough; the key must also begin with it. "A" lands on the
        // first key, which does not, while "GARCIA 1" and "garcia" lie past the last key. "GARCIA
        // 007777 " matches, its final blank being part of the key's padding.
        const bool matches =
            expected != entries_.end() && expected->first.compare(0, text.size(), text) == 0;
        EXPECT_EQ(index_->findFirst(*tag, text),
                  matches ? std::optional<std::uint32_t>(expected->second) : std::nullopt)
            << text;
    }
}

TEST_F(BuiltIndex, SkipsRecordsTheCallerRefuses) {
    const IndexTag* tag = index_->tagForSearch("NOMBRE");
    ASSERT_NE(tag, nullptr);
    // The two records of key "GARCIA 000123": the first refused, as a deleted record would be.
    const std::uint32_t first = entries_[246].second, second = entries_[247].second;
    // A refused record must not end the search: the next entry with a matching key is tried. The
    // empty braces stand for the default number format, which a text key does not need.
    auto found = index_->findFirst(*tag, "GARCIA 000123", {},
                                   [&](std::uint32_t record) { return record != first; });
    EXPECT_EQ(found, second);
}

// --- damage

struct DamageCase {
    const char* name;
    std::size_t offset; // from the end of the file when `fromEnd`
    bool fromEnd;
    std::string bytes; // written there; empty: the file is cut at `offset`
    const char* expected;
};

class DamagedIndex : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedIndex, FailsWithTheFilesNameAndTheDamage) {
    const DamageCase& c = GetParam();
    CdxTagToBuild tag;
    tag.name = "NOMBRE";
    tag.keyExpression = "NOMBRE";
    tag.keyLength = 20;
    tag.entries = shuffledNames(3000);
    std::string bytes = buildCdx({tag});
    const std::size_t at = c.fromEnd ? bytes.size() - c.offset : c.offset;
    // Empty bytes cut the file short; otherwise the bytes overwrite as many of the file's own, so
    // later offsets stay where they were.
    if (c.bytes.empty()) {
        bytes.resize(at);
    } else {
        bytes.replace(at, c.bytes.size(), c.bytes);
    }
    const std::vector<Field> fields = {{"NOMBRE", 'C', 20, 0, 1}};
    // Some damage shows on opening and some only when a page is reached, so opening and walking
    // share one try block, and the walk goes through each tag to its end.
    try {
        ProductionIndex index = ProductionIndex::openFromMemory(
            bytes.data(), bytes.size(), "CLIENTES.cdx", IndexFormat::FoxProCdx, fields);
        for (const IndexTag& t : index.tags()) {
            auto cursor = index.seekFirstAtLeast(t, "");
            // The body is empty because the entries do not matter; calling next() makes the cursor
            // read on through the pages.
            while (cursor->next()) {
            }
        }
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("CLIENTES.cdx"), std::string::npos) << e.message();
        EXPECT_NE(e.message().find(c.expected), std::string::npos) << e.message();
    }
}

// The tag's header is at 1024, its first leaf at 2048; the directory's page is the file's last.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedIndex,
    ::testing::Values(
        DamageCase{"CutInTheHeader", 700, false, "", "beyond the end of the file"},
        DamageCase{"CutInTheTree", 4000, false, "", "beyond the end of the file"},
        DamageCase{"RootBeyondTheFile", 1024, false, std::string("\0\0\0\x7f", 4),
                   "beyond the end of the file"},
        DamageCase{"KeyLengthZero", 1024 + 12, false, std::string("\0\0", 2), "key length of 0"},
        DamageCase{"NotCompact", 1024 + 14, false, std::string("\x40", 1), "not of a compact"},
        DamageCase{"ImpossibleLeafLayout", 2048 + 23, false, std::string("\x09", 1),
                   "impossible leaf layout"},
        DamageCase{"TooManyKeysInALeaf", 2048 + 2, false, std::string("\xff\x00", 2),
                   "impossible leaf layout"},
        DamageCase{"KeysOutOfOrder", 2048 + 511, false, "Z", "keys out of order"},
        DamageCase{"UnknownPageAttributes", 2048, false, std::string("\x09", 1),
                   "unknown attributes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedIndexTree, ABranchPointingToItselfIsALoop) {
    CdxTagToBuild tag;
    tag.name = "NOMBRE";
    tag.keyExpression = "NOMBRE";
    tag.keyLength = 20;
    tag.entries = shuffledNames(3000);
    std::string bytes = buildCdx({tag});
    // The tag's root is a branch; its first child becomes the root itself.
    const auto root =
        static_cast<unsigned char>(bytes[1024]) | static_cast<unsigned char>(bytes[1025]) << 8;
    // Bit 2 of a page's attributes marks a leaf. On a leaf the bytes changed below would not be a
    // child pointer, so the test stops here if the tree has a single level.
    ASSERT_EQ(bytes[root] & 2, 0);
    // A branch page has a 12-byte head; its first entry is then the 20-byte key, a 4-byte record
    // number and the 4-byte child pointer changed here.
    const std::size_t child = root + 12 + 20 + 4;
    // Child pointers are big-endian, while the root's offset in the tag header was read
    // little-endian. A root at 0x1A00 is written as 00 00 1A 00; the two high bytes are zero
    // because only 16 bits of the offset were read.
    bytes[child] = 0;
    bytes[child + 1] = 0;
    bytes[child + 2] = static_cast<char>(root >> 8);
    bytes[child + 3] = static_cast<char>(root & 0xFF);
    const std::vector<Field> fields = {{"NOMBRE", 'C', 20, 0, 1}};
    // Opening stands outside the EXPECT_THROW, so it has to succeed: the loop is met only on
    // descending the tag's tree.
    ProductionIndex index = ProductionIndex::openFromMemory(bytes.data(), bytes.size(), "L.cdx",
                                                            IndexFormat::FoxProCdx, fields);
    // "GARCIA" is a prefix of every key and sorts before them, so the descent takes the first
    // child and arrives at the root again. Without a check for loops it would not end.
    EXPECT_THROW(index.findFirst(index.tags().front(), "GARCIA"), EDBEngineError);
}

TEST(DamagedIndexTree, AnMdxWithAnImpossibleTagTableFails) {
    std::ifstream in(kFixtures / "dbase4mdx/TEST.MDX", std::ios::binary);
    // The stream buffer iterators keep whitespace bytes, which formatted reading would skip. The
    // parentheses around the first argument stop the line from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto [offset, value] : std::vector<std::pair<std::size_t, char>>{
             {28, '\x7f'}, {22, '\x07'}, {0x800 + 12, '\x00'}, {0x1000 + 9, 'Q'}}) {
        // A fresh copy each time, so each single changed byte has to be enough to make opening
        // fail.
        std::string damaged = bytes;
        damaged[offset] = value;
        EXPECT_THROW(ProductionIndex::openFromMemory(damaged.data(), damaged.size(), "TEST.MDX",
                                                     IndexFormat::DBase4Mdx, {}),
                     EDBEngineError)
            << offset;
    }
}

} // namespace
} // namespace marbete::dbase
