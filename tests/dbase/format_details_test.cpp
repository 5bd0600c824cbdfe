// Details of the file format that other writers use differently from ours: binary zeros in
// Visual FoxPro's binary fields, a decimal count on character fields, date-times a millisecond
// short, and the code page given by a .cpg file beside the table. Where an independent reader
// (python3-dbf, Perl's XBase) reads the same file, the engine agrees with it.

#include "core/error.h"
#include "dbase/format/codepage.h"
#include "dbase/table.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

namespace marbete::dbase {
namespace {

using testing::ScratchDir;

// Every record as Perl's XBase module reads it, one text per field.
std::vector<testing::DumpedRecord> perlRecords(const std::filesystem::path& path) {
    return testing::parseDump(testing::toolOutput(
        "/usr/bin/perl", {MARBETE_SOURCE_DIR "/tests/dbase/xbase_tool.pl", "dump", path}));
}

std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * i));
    }
    return out;
}

struct Descriptor {
    std::string name;
    char type;
    unsigned char length;
    unsigned char decimals;
};

// A dBASE III table (version 0x03) as other writers lay it out, byte by byte.
std::string dBase3Table(const std::vector<Descriptor>& fields, std::size_t recordLength,
                        const std::vector<std::string>& records, unsigned char languageDriver = 0) {
    std::string bytes(32, '\0');
    bytes[0] = 0x03;
    bytes[1] = 124;
    bytes[2] = 1;
    bytes[3] = 1;
    bytes.replace(4, 4, le(records.size(), 4));
    bytes.replace(8, 2, le(32 + 32 * fields.size() + 1, 2));
    bytes.replace(10, 2, le(recordLength, 2));
    bytes[29] = static_cast<char>(languageDriver);
    for (const auto& f : fields) {
        std::string d(32, '\0');
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        bytes += d;
    }
    bytes += '\x0D';
    for (const auto& r : records) {
        bytes += r;
    }
    return bytes + '\x1A';
}

// Visual FoxPro's APPEND BLANK, python3-dbf and this engine leave binary zeros in the I, Y, B
// and T fields of a new record: the numbers read 0 (as Perl's XBase reads them), the date-time
// reads empty, as Visual FoxPro shows it.
TEST(VisualFoxProBlanks, BinaryZerosReadAsZeroAndEmptyDateTime) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    const struct {
        const char* writer;
        std::function<void(const std::filesystem::path&)> write;
    } writers[] = {
        {"this engine",
         [](const auto& path) {
             Table::create(path, {{"I", 'I'}, {"Y", 'Y'}, {"B", 'B'}, {"T", 'T'}}, {0x30, 1252});
             Table::open(path).appendRecord({});
         }},
        {"python3-dbf",
         [](const auto& path) {
             testing::dbfTool({"make", path, "vfpblank", "cp1252"});
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        ScratchDir dir;
        auto path = dir / "blank.dbf";
        w.write(path);
        Table table = Table::open(path);
        ASSERT_EQ(table.recordCount(), 1u);
        EXPECT_EQ(table.value(0, 0), Value(std::int64_t{0}));
        EXPECT_EQ(table.value(0, 1), Value(Currency{0}));
        EXPECT_EQ(table.value(0, 2), Value(0.0));
        EXPECT_EQ(table.value(0, 3), Value(NoValue{}));
        auto perl = perlRecords(path);
        ASSERT_EQ(perl.size(), 1u);
        EXPECT_EQ(std::vector<std::string>(perl[0].values.begin(), perl[0].values.begin() + 3),
                  (std::vector<std::string>{"0", "0", "0"}));
    }
}

// Spreadsheet exports give character fields a decimal count; Clipper and FoxPro 2 put the high
// byte of a long character field's length there. The record length tells which.
TEST(CharacterFieldDecimals, AreALengthByteOnlyWhenThePlainLengthsDoNotAddUp) {
    MARBETE_SKIP_WITHOUT_TOOLS();
    const struct {
        const char* what;
        std::string bytes;
        int length;
        std::string value;
        bool othersReadIt; // python3-dbf and Perl's XBase
    } cases[] = {
        {"a decimal count", dBase3Table({{"NAME", 'C', 8, 2}}, 9, {" ABCDEFGH"}), 8, "ABCDEFGH",
         true},
        {"the high byte of a long field",
         dBase3Table({{"NAME", 'C', 44, 1}}, 301, {" " + std::string(299, 'L') + "Z"}), 300,
         std::string(299, 'L') + "Z", false},
        {"decimals beside a number",
         dBase3Table({{"NAME", 'C', 4, 3}, {"N", 'N', 5, 2}}, 10, {" ABCD 1.50"}), 4, "ABCD", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        auto path = dir / "export.dbf";
        testing::writeBytes(path, c.bytes);
        Table table = Table::open(path);
        EXPECT_EQ(table.fields()[0].length, c.length);
        EXPECT_EQ(table.value(0, 0), Value(c.value));
        if (c.othersReadIt) {
            EXPECT_EQ(testing::pythonRows(path), testing::engineRows(table));
            EXPECT_EQ(perlRecords(path).at(0).values.at(0), c.value);
        }
    }
}

// Visual FoxPro stores whole seconds through a fraction of the day, often a millisecond short
// (08:30:00 as 30 599 999 ms). python3-dbf and Perl's XBase keep that millisecond; the label
// would print 08:29:59, so the engine reads the nearest second.
TEST(VisualFoxProDateTimes, ReadToTheNearestSecond) {
    const struct {
        std::int64_t day;
        std::int64_t milliseconds;
        DateTime read;
    } cases[] = {
        {2459000, 30'599'999, {{2020, 5, 30}, 8, 30, 0, 0}},
        {2459000, 30'600'000, {{2020, 5, 30}, 8, 30, 0, 0}},
        {2459000, 30'600'499, {{2020, 5, 30}, 8, 30, 0, 0}},
        {2459000, 30'600'500, {{2020, 5, 30}, 8, 30, 1, 0}},
        {2459000, 0, {{2020, 5, 30}, 0, 0, 0, 0}},
        {2459000, 86'399'999, {{2020, 5, 31}, 0, 0, 0, 0}},
        {5373484, 86'399'999, {{9999, 12, 31}, 23, 59, 59, 0}},
    };
    ScratchDir dir;
    auto path = dir / "stamps.dbf";
    Table::create(path, {{"T", 'T'}}, {0x30, 1252});
    {
        Table table = Table::open(path);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            table.appendRecord({});
        }
    }
    std::string bytes = testing::readBytes(path);
    const std::size_t headerLength =
        static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        bytes.replace(headerLength + i * 9 + 1, 8,
                      le(static_cast<std::uint64_t>(cases[i].day), 4) +
                          le(static_cast<std::uint64_t>(cases[i].milliseconds), 4));
    }
    testing::writeBytes(path, bytes);
    Table table = Table::open(path);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(table.value(i, 0), Value(cases[i].read)) << cases[i].milliseconds;
    }
}

TEST(CpgFiles, NameTheCodePage) {
    const struct {
        const char* text;
        std::optional<int> codePage;
    } cases[] = {
        {"UTF-8", 65001},       {"utf-8\r\n", 65001},  {"UTF8", 65001},
        {"65001", 65001},       {"CP1252", 1252},      {"1252", 1252},
        {"Windows-1252", 1252}, {"ANSI 1252", 1252},   {"850", 850},
        {"CP850", 850},         {"IBM850", 850},       {"OEM 437", 437},
        {"1251", 1251},         {"ISO-8859-1", 28591}, {"iso8859-1", 28591},
        {"LATIN1", 28591},      {"KOI8-R", {}},        {"", {}},
        {"CP99999", {}},        {"UTF-16", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodePage::numberForCpgText(c.text), c.codePage) << c.text;
    }
}

// A table whose header declares no code page takes the one of the .cpg file beside it, whatever
// the letter case of its name; the header's own declaration comes first.
TEST(CpgFiles, GiveTheCodePageWhenTheHeaderHasNone) {
    const std::string utf8Row = " PE\xC3\x91"
                                "A \xE2\x82\xAC "; // "PEÑA €" in UTF-8, C(10)
    const std::string cp850Row = std::string(" PE\xA5") + "A      ";
    const struct {
        const char* what;
        std::string row;
        unsigned char languageDriver;
        const char* cpgName;
        const char* cpgText;
        int codePage;
        std::string value; // code page 1252
    } cases[] = {
        {"UTF-8", utf8Row, 0, "clientes.cpg", "UTF-8", 65001,
         "PE\xD1"
         "A \x80"},
        {"UTF-8, name in capitals", utf8Row, 0, "CLIENTES.CPG", "utf-8\n", 65001,
         "PE\xD1"
         "A \x80"},
        {"code page 850", cp850Row, 0, "clientes.cpg", "850", 850,
         "PE\xD1"
         "A"},
        {"unknown name", cp850Row, 0, "clientes.cpg", "KOI8-R", 1252,
         "PE\xA5"
         "A"},
        {"no .cpg file", cp850Row, 0, nullptr, nullptr, 1252,
         "PE\xA5"
         "A"},
        {"header declares 850", cp850Row, 0x02, "clientes.cpg", "UTF-8", 850,
         "PE\xD1"
         "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        auto path = dir / "clientes.dbf";
        testing::writeBytes(path,
                            dBase3Table({{"NOMBRE", 'C', 10, 0}}, 11, {c.row}, c.languageDriver));
        if (c.cpgName != nullptr) {
            testing::writeBytes(dir / c.cpgName, c.cpgText);
        }
        Table table = Table::open(path);
        EXPECT_EQ(table.codePage(), c.codePage);
        EXPECT_EQ(table.value(0, 0), Value(c.value));
    }
}

// A table written by GDAL's ogr2ogr with -lco ENCODING=UTF-8 (header code page 0, .cpg "UTF-8").
TEST(CpgFiles, TableWrittenByOgr2ogrReadsItsUtf8Texts) {
    Table table =
        Table::open(std::filesystem::path(MARBETE_SOURCE_DIR) / "tests/dbase/fixtures/ogr_utf8.dbf",
                    OpenMode::ReadOnly);
    EXPECT_EQ(table.codePage(), 65001);
    ASSERT_EQ(table.recordCount(), 3u);
    EXPECT_EQ(table.value(0, 1), Value(std::string("PE\xD1"
                                                   "A")));
    EXPECT_EQ(table.value(1, 1), Value(std::string("\x80 100")));
    EXPECT_EQ(table.value(2, 1), Value(std::string("\xD1"
                                                   "and\xFA")));
    EXPECT_EQ(table.findPrefix(1, "PE\xD1"), 0u);
}

// Writing keeps the table's encoding; a character its code page cannot hold is refused and
// nothing is written.
TEST(CpgFiles, WritingKeepsTheEncoding) {
    ScratchDir dir;
    auto path = dir / "clientes.dbf";
    testing::writeBytes(path, dBase3Table({{"NOMBRE", 'C', 10, 0}}, 11, {}));
    testing::writeBytes(dir / "clientes.cpg", "UTF-8");
    Table table = Table::open(path);
    table.appendRecord({std::string("\xD1"
                                    "O\xD1"
                                    "O \x80")});
    EXPECT_EQ(testing::readBytes(path).substr(32 + 32 + 1, 11), " \xC3\x91O\xC3\x91O \xE2\x82\xAC");
    EXPECT_EQ(table.value(0, 0), Value(std::string("\xD1"
                                                   "O\xD1"
                                                   "O \x80")));

    testing::writeBytes(dir / "ascii.dbf", dBase3Table({{"NOMBRE", 'C', 10, 0}}, 11, {}, 0x02));
    Table cp850 = Table::open(dir / "ascii.dbf");
    const std::string before = testing::readBytes(dir / "ascii.dbf");
    try {
        cp850.appendRecord({std::string("5 \x80")});
        ADD_FAILURE() << "written";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("code page 850 cannot store"), std::string::npos) << e.message();
    }
    EXPECT_EQ(testing::readBytes(dir / "ascii.dbf"), before);
}

} // namespace
} // namespace marbete::dbase
