// Damaged and unusual files, each a few bytes made here: a damaged one fails to open with a
// message naming the file and the check that failed; the quirks of real files open as they are.

#include "core/error.h"
#include "dbase/table.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace marbete::dbase {
namespace {

// dBASE III, one field NAME C(5), one record "Ana  ", end marker.
std::string goodTable() {
    std::string b(32, '\0');
    b[0] = 0x03;
    b[1] = 124;
    b[2] = 1;
    b[3] = 2;
    b[4] = 1;           // one record
    b[8] = 32 + 32 + 1; // header length 65
    b[10] = 6;          // record length
    std::string field(32, '\0');
    field.replace(0, 4, "NAME");
    field[11] = 'C';
    field[16] = 5;
    return b + field + "\x0D" + " Ana  " + "\x1A";
}

struct Damage {
    const char* name;
    std::function<std::string(std::string)> damage;
    const char* message; // expected inside the error, after the file name
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedTable : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedTable, FailsNamingFileAndCause) {
    testing::ScratchDir dir;
    auto path = dir / "DAMAGED.DBF";
    testing::writeBytes(path, GetParam().damage(goodTable()));
    try {
        Table::open(path);
        FAIL() << "opened";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("DAMAGED.DBF"), std::string::npos) << e.message();
        EXPECT_NE(e.message().find(GetParam().message), std::string::npos) << e.message();
    }
    // The same bytes from memory fail the same way.
    std::string bytes = GetParam().damage(goodTable());
    EXPECT_THROW(Table::openFromMemory(bytes.data(), bytes.size(), "DAMAGED.DBF"), EDBEngineError);
}

std::string with(std::string b, std::size_t at, char byte) {
    b[at] = byte;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedTable,
    ::testing::Values(Damage{"Empty", [](std::string) { return std::string(); },
                             "0 bytes long, shorter than a table header"},
                      Damage{"TruncatedHeader", [](std::string b) { return b.substr(0, 20); },
                             "20 bytes long, shorter than a table header"},
                      Damage{"NotATable", [](std::string b) { return with(b, 0, 0x07); },
                             "is not a dBASE or FoxPro table (version byte 0x07)"},
                      Damage{"HeaderLongerThanFile", [](std::string b) { return with(b, 9, 0x10); },
                             "the header declares 4161 bytes but the file holds only 72"},
                      Damage{"HeaderTooShort", [](std::string b) { return with(b, 8, 20); },
                             "the header declares 20 bytes, too few for any field"},
                      Damage{"NoEndMark", [](std::string b) { return with(b, 64, 'X'); },
                             "no end mark (0x0D) after the field descriptors"},
                      Damage{"NoFields",
                             [](std::string b) { return with(with(b, 32, 0x0D), 8, 33); },
                             "it declares no fields"},
                      Damage{"RecordLengthDisagrees", [](std::string b) { return with(b, 10, 9); },
                             "the record length 9 disagrees with the fields, which take 6 bytes"},
                      Damage{"FieldPastRecord", [](std::string b) { return with(b, 32 + 16, 100); },
                             "field NAME ends at byte 101, past the record length 6"},
                      Damage{"FieldWithoutLength",
                             [](std::string b) { return with(b, 32 + 16, 0); },
                             "field NAME has length 0"},
                      Damage{"UnknownType", [](std::string b) { return with(b, 32 + 11, 'Z'); },
                             "field NAME has the unknown type 0x5A"},
                      Damage{"NamelessField", [](std::string b) { return with(b, 32, 0); },
                             "field 1 has no name"},
                      Damage{"DBase2WithoutEndMark",
                             [](std::string) {
                                 std::string b(530, 'A');
                                 b[0] = 0x02;
                                 return b;
                             },
                             "no end mark (0x0D) after the field descriptors"},
                      Damage{"RecordLengthZero", [](std::string b) { return with(b, 10, 0); },
                             "the record length is 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// A table cut short (a copy that stopped, a disk that filled) fails to open rather than showing
// the records left as if they were all: what the header promises is what the file must hold,
// whole. The end marker and bytes past the last record are no part of the promise.
TEST(CutShortTable, FailsToOpenSayingWhatIsMissing) {
    testing::ScratchDir dir;
    const auto whole = dir / "WHOLE.dbf";
    std::int64_t next = 0;
    Table::create(whole, {{"CLIENTE", 'N', 6}, {"NOMBRE", 'C', 20}}, {},
                  [&](std::vector<Value>& record) {
                      if (next == 400) {
                          return false;
                      }
                      record[0] = next++;
                      return true;
                  });
    const std::string bytes = testing::readBytes(whole);
    const std::size_t header = 32 + 2 * 32 + 1;
    const std::size_t record = 1 + 6 + 20;
    ASSERT_EQ(bytes.size(), header + 400 * record + 1);
    const struct {
        const char* what;
        std::string bytes;
        const char* failure; // after "is damaged: its header promises "; null: it opens whole
    } cases[] = {
        {"four records and a half", bytes.substr(0, header + 4 * record + record / 2),
         "400 records but the file holds only 4."},
        {"cut after a whole record", bytes.substr(0, header + 4 * record),
         "400 records but the file holds only 4."},
        {"the last record one byte short", bytes.substr(0, header + 400 * record - 1),
         "400 records but the file holds only 399."},
        {"the header alone", bytes.substr(0, header), "400 records but the file holds only 0."},
        {"one record promised, half of it held",
         with(with(bytes.substr(0, header + record / 2), 4, 1), 5, 0),
         "1 record but the file holds only 0."},
        {"no end marker", bytes.substr(0, header + 400 * record), nullptr},
        {"bytes past the end marker", bytes + "garbage", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "CLIENTES.dbf";
        testing::writeBytes(path, c.bytes);
        if (c.failure == nullptr) {
            EXPECT_EQ(Table::open(path).recordCount(), 400u);
            continue;
        }
        try {
            Table::open(path);
            ADD_FAILURE() << "opened";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.message(),
                      "Table " + path.string() + " is damaged: its header promises " + c.failure);
        }
    }
}

struct Quirk {
    const char* name;
    std::function<std::string(std::string)> change;
    std::size_t records;
};

void PrintTo(const Quirk& q, std::ostream* os) {
    *os << q.name;
}

// Bytes held in memory are read as they are: a count beyond them reads the records they hold,
// as a file that shrank while open is read. Only a file being opened is refused when cut short.
class QuirkyTable : public ::testing::TestWithParam<Quirk> {};

TEST_P(QuirkyTable, OpensAsItIs) {
    std::string bytes = GetParam().change(goodTable());
    Table table = Table::openFromMemory(bytes.data(), bytes.size(), "quirky.dbf");
    ASSERT_EQ(table.recordCount(), GetParam().records);
    if (GetParam().records > 0) {
        EXPECT_EQ(table.value(0, 0), Value(std::string("Ana")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, QuirkyTable,
    ::testing::Values(
        Quirk{"NoEndOfFileMarker", [](std::string b) { return b.substr(0, b.size() - 1); }, 1},
        Quirk{"CountBeyondFileLength", [](std::string b) { return with(b, 4, 50); }, 1},
        Quirk{"HalfARecordAtTheEnd", [](std::string b) { return with(b, 4, 2) + " Be"; }, 1},
        Quirk{"BytesAfterLastRecord", [](std::string b) { return b + "garbage\x1A\x1A"; }, 1},
        Quirk{"CountZeroWithRecordsPresent", [](std::string b) { return with(b, 4, 0); }, 0},
        Quirk{"PaddingAfterEndMark",
              [](std::string b) {
                  b.insert(65, std::string(5, '\0'));
                  return with(b, 8, 70);
              },
              1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marbete::dbase
