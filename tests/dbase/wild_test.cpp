// Golden reads of real tables written by dBASE, FoxPro and Visual FoxPro programs. Each summary
// gives the table's fields and record count; each record file the values of one record.

#include "core/error.h"
#include "dbase/table.h"
#include "index_verify.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace marbete::dbase {
namespace {

namespace fs = std::filesystem;

// The folder holds each table next to its golden files, so a test joins this path with a bare file
// name.
const fs::path kWild = fs::path(MARBETE_SOURCE_DIR) / "tests" / "dbase" / "fixtures";

struct SummaryField {
    std::string name;
    char type;
    int length;
    int decimals;
};

// Keeps the rows in the order of the file, system fields included; leaving those out is up to the
// test.
struct Summary {
    std::size_t records = 0;
    std::vector<SummaryField> fields;
};

// Lines before the dashed rule are skipped, except the one with the record count; after the rule
// each line that parses as a field row is kept and the rest are dropped. A file that cannot be
// opened gives zero records and no fields instead of an error, which the caller's comparison of
// field counts then reports.
Summary readSummary(const fs::path& file) {
    Summary summary;
    std::ifstream in(file);
    std::string line;
    bool inFields = false;
    while (std::getline(in, line)) {
        if (line.rfind("Records:", 0) == 0) {
            // The 8 skips "Records:", and stoul passes over the blanks that follow, so "Records:
            // 67" gives 67. A line without a number throws and fails the test.
            summary.records = std::stoul(line.substr(8));
        } else if (line.rfind("-----", 0) == 0) {
            inFields = true;
        } else if (inFields) {
            std::istringstream columns(line);
            SummaryField f{};
            std::string type;
            // The type is read as a whole word so that only a one-letter one counts: "NAME C 20 0"
            // is taken, while a blank line or one with a longer word in second place is not.
            if (columns >> f.name >> type >> f.length >> f.decimals && type.size() == 1) {
                f.type = type[0];
                summary.fields.push_back(f);
            }
        }
    }
    return summary;
}

// Takes an optional minus and at least one digit, so "-12" passes while "", "-" and "+5" do not.
// The size is not limited: more digits than 64 bits can hold pass here and make stoll throw in
// expectValue.
bool isInteger(const std::string& text) {
    std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

// Needs digits on both sides of the first point: "-0.5" passes, ".5", "5." and "1.2.3" do not. The
// last test turns down "1.-5", whose second half would pass as an integer; it runs after isInteger
// has refused an empty half.
bool isDecimal(const std::string& text) {
    auto dot = text.find('.');
    return dot != std::string::npos && isInteger(text.substr(0, dot)) &&
           isInteger(text.substr(dot + 1)) && text[dot + 1] != '-';
}

// A YAML list of scalars, as the record files hold them: plain, single-quoted, or double-quoted
// over several folded lines with escapes.
std::vector<std::string> readRecordValues(const fs::path& file, std::vector<bool>& quoted) {
    // Works in two passes: the first joins the lines of each item, the second takes off the quotes
    // and decodes escapes. Quotes can only be judged on joined items, since a folded text closes
    // its quote on a later line.
    std::ifstream in(file);
    std::string line, all;
    std::vector<std::string> items;
    while (std::getline(in, line)) {
        auto start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 2, "- ") == 0) {
            items.push_back(line.substr(start + 2));
        } else if (start != std::string::npos && line.compare(start, 1, "-") == 0 &&
                   line.size() == start + 1) {
            // A dash alone is a YAML null. It must still take a place in the list, because values
            // are matched to fields by position; expectValue reads the empty plain item as no
            // value.
            items.push_back("");
        } else if (!items.empty() && start != std::string::npos && line != "---") {
            // Folding turns a line break and the indentation after it into one blank. Blank lines
            // and the "---" marker add nothing.
            items.back() += " " + line.substr(start);
        }
    }
    std::vector<std::string> values;
    // The caller's flags are replaced, not added to, and end up with one entry for each value
    // returned.
    quoted.clear();
    for (const auto& item : items) {
        if (item.size() >= 2 && item.front() == '"') {
            std::string out;
            // The bounds leave out the opening and the closing quote.
            for (std::size_t i = 1; i + 1 < item.size(); ++i) {
                // The escaped character must lie before the closing quote; a backslash right in
                // front of that quote is copied as it is.
                if (item[i] == '\\' && i + 2 < item.size()) {
                    char e = item[++i];
                    // Apart from r, n and t, an escaped character stands for itself, which covers
                    // \" and \\.
                    out += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    out += item[i];
                }
            }
            values.push_back(out);
            quoted.push_back(true);
        } else if (item.size() >= 2 && item.front() == '\'') {
            values.push_back(item.substr(1, item.size() - 2));
            quoted.push_back(true);
        } else {
            values.push_back(item);
            // Unquoted items leave their type open: plain 12 is a number, quoted "12" is text, and
            // only this flag tells expectValue which.
            quoted.push_back(false);
        }
    }
    return values;
}

// Derives the expected type from the way the value is written. The quoted case comes first so that
// a quoted "true" or "12" stays text; the plain forms follow, and what fits none of them is text
// too.
void expectValue(const Value& actual, const std::string& expected, bool quoted,
                 const std::string& where) {
    if (quoted) {
        EXPECT_EQ(actual, Value(expected)) << where;
    } else if (expected.empty()) {
        EXPECT_TRUE(isNoValue(actual)) << where << ": " << testing::dumpLine(actual);
    } else if (expected == "true" || expected == "false") {
        EXPECT_EQ(actual, Value(expected == "true")) << where;
    } else if (isInteger(expected)) {
        EXPECT_EQ(actual, Value(std::int64_t{std::stoll(expected)})) << where;
    } else if (isDecimal(expected)) {
        // Compared without tolerance: the engine must deliver the very double that stod gives for
        // these digits.
        EXPECT_EQ(actual, Value(std::stod(expected))) << where;
    } else {
        EXPECT_EQ(actual, Value(expected)) << where;
    }
}

// The parameter is a file name without extension, from which the test builds both the table's and
// the summary's name.
class WildTable : public ::testing::TestWithParam<std::string> {};

TEST_P(WildTable, MatchesItsSummary) {
    const std::string stem = GetParam();
    Summary summary = readSummary(kWild / (stem + "_summary.txt"));
    Table table = Table::open(kWild / (stem + ".dbf"), OpenMode::ReadOnly);
    // The summary counts deleted records as well, so it is held against the stored count;
    // recordCount() covers just the visible ones.
    EXPECT_EQ(table.storedRecordCount(), summary.records);
    std::vector<SummaryField> expected;
    for (const auto& f : summary.fields) {
        if (f.type != '0') { // _NullFlags, a system field the engine does not list
            expected.push_back(f);
        }
    }
    // Stops the test here on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(table.fields().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Field& f = table.fields()[i];
        EXPECT_EQ(f.name, expected[i].name);
        EXPECT_EQ(f.type, expected[i].type) << f.name;
        EXPECT_EQ(f.length, expected[i].length) << f.name;
        // The summary tool reads no decimals from dBASE II descriptors; dbase_02's PAYRATE does
        // have 3 ("   6.000").
        if (table.dialect() != Dialect::DBase2) {
            EXPECT_EQ(f.decimals, expected[i].decimals) << f.name;
        }
        // Names may repeat (dbase_03 has two Point_ID): the first of that name is found.
        ASSERT_NE(table.findField(f.name), nullptr);
        // Relies on findField pointing into the same array as fields(). For the second of two
        // equal names it returns the earlier element, hence "at or before" and not "equal".
        EXPECT_LE(table.findField(f.name), &f);
        EXPECT_EQ(table.findField(f.name)->name, f.name);
    }
    // Every value of every record decodes without failing.
    for (std::size_t r = 0; r < table.recordCount(); ++r) {
        for (std::size_t f = 0; f < table.fields().size(); ++f) {
            table.value(r, f);
        }
    }
}

// A new entry needs both its .dbf and its _summary.txt in the fixtures folder. The stem also
// becomes the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, WildTable,
                         ::testing::Values("cp1251", "dbase_02", "dbase_03", "dbase_03_cyrillic",
                                           "dbase_30", "dbase_31", "dbase_32", "dbase_83",
                                           "dbase_8b", "dbase_f5"),
                         [](const auto& info) { return std::string(info.param); });

struct GoldenRecord {
    const char* table;
    const char* recordFile;
    std::size_t record; // physical record number, 0-based
};

// GoogleTest finds this function by its name and prints the record file for a failing parameter
// instead of the raw bytes of the struct.
void PrintTo(const GoldenRecord& golden, std::ostream* os) {
    *os << golden.recordFile;
}

class WildRecord : public ::testing::TestWithParam<GoldenRecord> {};

TEST_P(WildRecord, DecodesTheListedValues) {
    const GoldenRecord& golden = GetParam();
    Table table = Table::open(kWild / golden.table, OpenMode::ReadOnly);
    std::vector<bool> quoted;
    auto values = readRecordValues(kWild / golden.recordFile, quoted);
    ASSERT_EQ(values.size(), table.fields().size());
    // Rows count visible records only, so a deleted record further up would shift them. This makes
    // sure that row 9 really is physical record 10 before its values are compared.
    ASSERT_EQ(table.recordNumber(golden.record), golden.record + 1);
    for (std::size_t f = 0; f < values.size(); ++f) {
        expectValue(table.value(golden.record, f), values[f], quoted[f],
                    std::string(golden.recordFile) + " " + table.fields()[f].name);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WildRecord,
                         ::testing::Values(GoldenRecord{"dbase_83.dbf", "dbase_83_record_0.yml", 0},
                                           GoldenRecord{"dbase_83.dbf", "dbase_83_record_9.yml", 9},
                                           GoldenRecord{"dbase_83_missing_memo.dbf",
                                                        "dbase_83_missing_memo_record_0.yml", 0}),
                         [](const auto& info) {
                             std::string name = info.param.recordFile;
                             // Cuts at the first point, as test names may not contain one:
                             // "dbase_83_record_0.yml" becomes "dbase_83_record_0".
                             return name.substr(0, name.find('.'));
                         });

// Code page 65001 is UTF-8 and 1251 is Windows Cyrillic. The checks do not stop the loop, so one
// run shows the mismatches of all the tables that open.
TEST(WildTables, DeclaredCodePagesAndDialects) {
    struct Case {
        const char* file;
        Dialect dialect;
        int codePage;
    };
    const Case cases[] = {
        {"cp1251.dbf", Dialect::VisualFoxPro, 1251},
        {"dbase_03_cyrillic.dbf", Dialect::DBase3, 65001},
        {"dbase_02.dbf", Dialect::DBase2, 1252},
        {"dbase_8b.dbf", Dialect::DBase4, 1252},
        {"dbase_f5.dbf", Dialect::FoxPro2, 1252},
        {"dbase_30.dbf", Dialect::VisualFoxPro, 1252},
        {"mazovia.dbf", Dialect::VisualFoxPro, 620},
    };
    for (const auto& c : cases) {
        Table table = Table::open(kWild / c.file, OpenMode::ReadOnly);
        EXPECT_EQ(table.dialect(), c.dialect) << c.file;
        EXPECT_EQ(table.codePage(), c.codePage) << c.file;
    }
}

TEST(WildTables, TextsInOtherCodePagesReachThe1252Form) {
    Table cyrillic = Table::open(kWild / "dbase_03_cyrillic.dbf", OpenMode::ReadOnly);
    EXPECT_EQ(cyrillic.fields()[0].name, "\xD0\xA8\xD0\x90\xD0\xA0"); // as stored: UTF-8 "ШАР"
    // One question mark stands for each character, not each byte: the five letters take ten bytes
    // in UTF-8.
    EXPECT_EQ(cyrillic.value(0, 0), Value(std::string("?????")));     // "Номер": no 1252 form
    EXPECT_EQ(cyrillic.value(0, 1), Value(36.30));
    Table dbase2 = Table::open(kWild / "dbase_02.dbf", OpenMode::ReadOnly);
    EXPECT_EQ(dbase2.value(0, 1), Value(std::string("Stegman")));
}

TEST(WildTables, VarcharUsesItsLengthFlag) {
    Table table = Table::open(kWild / "dbase_32.dbf", OpenMode::ReadOnly);
    // The text comes back with its own 14 characters, without anything from the unused rest of the
    // field.
    EXPECT_EQ(table.value(0, 0), Value(std::string("Bad Meets Evil")));
}

// A dBASE 7 table, and a shapefile's attribute table without any column: neither can serve
// as a customer table, and each says why.
TEST(WildTables, UnusableTablesAreRefusedWithTheirCause) {
    const std::pair<const char*, const char*> cases[] = {
        {"dbase_8c.dbf", "dBASE 7"},
        {"polygon.dbf", "declares no fields"},
    };
    for (const auto& [file, cause] : cases) {
        // Only EDBEngineError counts as a refusal; an exception of another type leaves the loop
        // and fails the test.
        try {
            Table::open(kWild / file, OpenMode::ReadOnly);
            ADD_FAILURE() << "opened " << file;
        } catch (const EDBEngineError& e) {
            EXPECT_NE(e.message().find(cause), std::string::npos) << e.message();
            EXPECT_NE(e.message().find(file), std::string::npos) << e.message();
        }
    }
}

TEST(WildTables, IndexedTablesAreWrittenWithTheirIndex) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    const fs::path original = kWild / "foxprodb" / "contacts.dbf";
    testing::ScratchDir dir;
    for (const char* name : {"contacts.dbf", "contacts.CDX", "contacts.FPT"}) {
        // The test writes, so it works on copies. The index and the memo file go along with the
        // table, each under its exact name.
        fs::copy_file(kWild / "foxprodb" / name, dir / name);
    }
    const std::string before = testing::readBytes(original);
    Table table = Table::open(dir / "contacts.dbf");
    EXPECT_FALSE(table.isReadOnly());
    ASSERT_TRUE(table.hasProductionIndex());
    // The index is found although its extension is in capitals and the table's is not.
    EXPECT_EQ(table.productionIndexFile()->filename(), "contacts.CDX");
    // Row 1 is deleted below, so there must be at least two.
    ASSERT_GT(table.recordCount(), 1u);
    table.setValue(0, 1, Value(std::string("x")));
    table.deleteRecord(1);
    // An empty text is the passing result; it is checked after both an edit and a deletion.
    EXPECT_EQ(testing::verifyTableIndex(table), "");
    // Row 0 lies before the deleted row and so keeps its place.
    EXPECT_EQ(table.value(0, 1), Value(std::string("x")));
    EXPECT_EQ(testing::readBytes(original), before);
}

} // namespace
} // namespace marbete::dbase
