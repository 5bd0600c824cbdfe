// The _NullFlags bits of a Visual FoxPro table where only some fields are nullable and some are
// variable-length. Visual FoxPro gives bits in field order, only to the fields that need them: a
// V or Q field's "shorter than its length" bit, then, when the field is nullable, its null bit.
// Its tables show it: dbase_31.dbf keeps eight nullable fields of ten in a single flag byte, and
// dbase_32.dbf's only field, a V that is not nullable, owns bit 0. The table here is made byte
// by byte by that rule, so that every bit stands next to a field that is not its own.

#include "dbase/table.h"
#include "table_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace marbete::dbase {
namespace {

using testing::ScratchDir;

struct Column {
    const char* name;
    char type;
    int length;
    unsigned char flags; // 0x02 nullable; 0x01 | 0x04 for _NullFlags
};

// Bits: NOTE shorter 0, NOTE null 1, NAME null 2, TAG shorter 3, PRICE null 4.
const std::vector<Column> kColumns = {
    {"CODE", 'I', 4, 0},          {"NOTE", 'V', 8, 0x02},  {"NAME", 'C', 6, 0x02},
    {"TAG", 'V', 5, 0},           {"PRICE", 'Y', 8, 0x02}, {"OK", 'L', 1, 0},
    {"_NullFlags", '0', 1, 0x05},
};
enum FieldIndex : std::size_t { kCode, kNote, kName, kTag, kPrice, kOk };
constexpr std::size_t kRecordLength = 1 + 4 + 8 + 6 + 5 + 8 + 1 + 1;
constexpr std::size_t kNullFlags = kRecordLength - 1;

enum Bit : unsigned char {
    kNoteShorter = 0x01,
    kNoteNull = 0x02,
    kNameNull = 0x04,
    kTagShorter = 0x08,
    kPriceNull = 0x10,
};

std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

std::string header(std::size_t records) {
    const std::size_t headerLength = 32 + 32 * kColumns.size() + 1 + 263;
    std::string h(32, '\0');
    h[0] = 0x30;
    h[1] = 124;
    h[2] = 5;
    h[3] = 6;
    h.replace(4, 4, le(records, 4));
    h.replace(8, 2, le(headerLength, 2));
    h.replace(10, 2, le(kRecordLength, 2));
    h[29] = 0x03; // code page 1252
    std::size_t offset = 1;
    for (const Column& c : kColumns) {
        std::string d(32, '\0');
        d.replace(0, std::string(c.name).size(), c.name);
        d[11] = c.type;
        d.replace(12, 4, le(offset, 4));
        d[16] = static_cast<char>(c.length);
        d[18] = static_cast<char>(c.flags);
        h += d;
        offset += static_cast<std::size_t>(c.length);
    }
    return h + "\x0D" + std::string(263, '\0');
}

// One record: CODE 7, the given NOTE and TAG bytes, NAME "ANA", PRICE 1.5, OK true.
std::string record(const std::string& note, const std::string& tag, unsigned char flags) {
    std::string r = " " + le(7, 4) + note + "ANA   " + tag + le(15000, 8) + "T";
    r += static_cast<char>(flags);
    EXPECT_EQ(r.size(), kRecordLength);
    return r;
}

const std::string kFullNote = "ABCDEFGH";
const std::string kFullTag = "XYZWV";
// A shorter V value keeps its length in the field's last byte.
const std::string kShortNote = std::string("AB") + std::string(5, '\0') + "\x02";
const std::string kShortTag = std::string("Q") + std::string(3, '\0') + "\x01";

std::filesystem::path writeTable(const ScratchDir& dir, const std::vector<std::string>& records) {
    std::string bytes = header(records.size());
    for (const auto& r : records) {
        bytes += r;
    }
    auto path = dir / "MIXED.DBF";
    testing::writeBytes(path, bytes + "\x1A");
    return path;
}

Value text(const char* t) {
    return Value(std::string(t));
}

struct FlaggedRecord {
    const char* name;
    std::string note;
    std::string tag;
    unsigned char flags;
    std::vector<Value> values; // CODE, NOTE, NAME, TAG, PRICE, OK
};

void PrintTo(const FlaggedRecord& c, std::ostream* os) {
    *os << c.name;
}

class NullFlagsRead : public ::testing::TestWithParam<FlaggedRecord> {};

TEST_P(NullFlagsRead, EachBitReachesItsOwnFieldOnly) {
    ScratchDir dir;
    const auto& c = GetParam();
    Table table = Table::open(writeTable(dir, {record(c.note, c.tag, c.flags)}));
    std::vector<Value> read;
    for (std::size_t f = 0; f < table.fields().size(); ++f) {
        read.push_back(table.value(0, f));
    }
    EXPECT_EQ(read, c.values);
}

const Value kSeven = Value(std::int64_t{7});
const Value kOnePointFive = Value(Currency{15000});
const Value kNone = Value(NoValue{});

INSTANTIATE_TEST_SUITE_P(
    Records, NullFlagsRead,
    ::testing::Values(
        FlaggedRecord{
            "NoFlag",
            kFullNote,
            kFullTag,
            0,
            {kSeven, text("ABCDEFGH"), text("ANA"), text("XYZWV"), kOnePointFive, Value(true)}},
        FlaggedRecord{"NoteShorter",
                      kShortNote,
                      kFullTag,
                      kNoteShorter,
                      {kSeven, text("AB"), text("ANA"), text("XYZWV"), kOnePointFive, Value(true)}},
        FlaggedRecord{"NoteNull",
                      kFullNote,
                      kFullTag,
                      kNoteNull,
                      {kSeven, kNone, text("ANA"), text("XYZWV"), kOnePointFive, Value(true)}},
        FlaggedRecord{"NoteShorterAndNull",
                      kShortNote,
                      kFullTag,
                      kNoteShorter | kNoteNull,
                      {kSeven, kNone, text("ANA"), text("XYZWV"), kOnePointFive, Value(true)}},
        FlaggedRecord{"NameNull",
                      kFullNote,
                      kFullTag,
                      kNameNull,
                      {kSeven, text("ABCDEFGH"), kNone, text("XYZWV"), kOnePointFive, Value(true)}},
        FlaggedRecord{
            "TagShorter",
            kFullNote,
            kShortTag,
            kTagShorter,
            {kSeven, text("ABCDEFGH"), text("ANA"), text("Q"), kOnePointFive, Value(true)}},
        FlaggedRecord{"PriceNull",
                      kFullNote,
                      kFullTag,
                      kPriceNull,
                      {kSeven, text("ABCDEFGH"), text("ANA"), text("XYZWV"), kNone, Value(true)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A null value's bytes are not its text: a search passes over the null NAME whose bytes begin
// with the prefix, to the NAME that holds it.
TEST(NullFlagsSearch, PassesOverANullValue) {
    ScratchDir dir;
    Table table = Table::open(
        writeTable(dir, {record(kFullNote, kFullTag, kNameNull), record(kFullNote, kFullTag, 0)}));
    EXPECT_EQ(table.findPrefix(kName, "AN"), 1u);
    EXPECT_EQ(table.findPrefix(kName, "ANA   "), 1u);
}

struct FieldWrite {
    std::size_t field;
    Value value;
};

struct WriteCase {
    const char* name;
    std::vector<FieldWrite> writes;
    unsigned char flags;   // the flag byte afterwards
    std::string noteBytes; // NOTE's bytes afterwards
    std::string tagBytes;  // TAG's bytes afterwards
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class NullFlagsWrite : public ::testing::TestWithParam<WriteCase> {};

// The record starts with every field holding a value of its full length and no bit set.
TEST_P(NullFlagsWrite, SetsTheBitsOfTheFieldWritten) {
    ScratchDir dir;
    const auto& c = GetParam();
    auto path = writeTable(dir, {record(kFullNote, kFullTag, 0)});
    {
        Table table = Table::open(path);
        for (const auto& w : c.writes) {
            table.setValue(0, w.field, w.value);
        }
        EXPECT_EQ(table.value(0, c.writes.back().field), c.writes.back().value);
    }
    const std::string bytes = testing::readBytes(path);
    const std::string stored = bytes.substr(header(1).size(), kRecordLength);
    EXPECT_EQ(static_cast<unsigned char>(stored[kNullFlags]), c.flags);
    EXPECT_EQ(testing::hex(stored.substr(5, 8)), testing::hex(c.noteBytes));
    EXPECT_EQ(testing::hex(stored.substr(19, 5)), testing::hex(c.tagBytes));
}

const std::string kBlankNote(8, ' ');

INSTANTIATE_TEST_SUITE_P(
    Writes, NullFlagsWrite,
    ::testing::Values(
        WriteCase{"NoteNull", {{kNote, kNone}}, kNoteNull, kBlankNote, kFullTag},
        WriteCase{"NoteShorter", {{kNote, text("AB")}}, kNoteShorter, "AB     \x02", kFullTag},
        WriteCase{"NoteNullThenShorter",
                  {{kNote, kNone}, {kNote, text("AB")}},
                  kNoteShorter,
                  "AB     \x02",
                  kFullTag},
        WriteCase{"NoteShorterThenFull",
                  {{kNote, text("AB")}, {kNote, text("12345678")}},
                  0,
                  "12345678",
                  kFullTag},
        WriteCase{"NameNull", {{kName, kNone}}, kNameNull, kFullNote, kFullTag},
        WriteCase{"TagShorter", {{kTag, text("Q")}}, kTagShorter, kFullNote, "Q   \x01"},
        WriteCase{"PriceNull", {{kPrice, kNone}}, kPriceNull, kFullNote, kFullTag}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marbete::dbase
