// The stored-order scan of a name search over records in memory: the first byte, the word of
// the first eight bytes and the rest of the key each decide some records, the deletion flag
// others; a field too near its record's end for a word is compared without one.

#include "dbase/prefix_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace marbete::dbase::detail {
namespace {

// Records of `length` bytes: each given as its flag and field bytes, padded with spaces.
std::string recordsOf(std::size_t length, const std::vector<std::string>& records) {
    std::string bytes;
    for (std::string record : records) {
        record.resize(length, ' ');
        bytes += record;
    }
    return bytes;
}

struct ScanCase {
    const char* name;
    std::vector<std::string> records; // flag and field (at offset 1), 16 bytes a record
    std::string key;
    std::size_t from;
    std::optional<std::size_t> found;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class PrefixScanOfRecords : public ::testing::TestWithParam<ScanCase> {};

TEST_P(PrefixScanOfRecords, FindsTheFirstRecordNotDeletedThatBeginsWithTheKey) {
    const ScanCase& c = GetParam();
    const std::string bytes = recordsOf(16, c.records);
    const RecordArea area{reinterpret_cast<const unsigned char*>(bytes.data()), 16,
                          c.records.size()};
    EXPECT_EQ(PrefixScan(area, 1, c.key).next(c.from), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PrefixScanOfRecords,
    ::testing::Values(
        ScanCase{"OneLetter", {" HUGO", " GIL"}, "G", 0, 1},
        ScanCase{"ShorterThanAWord", {" GARCES", " GARCIA"}, "GARCI", 0, 1},
        ScanCase{"AWholeWord", {" GARCIA M", " GARCIA L"}, "GARCIA L", 0, 1},
        ScanCase{"LongerThanAWord", {" GARCIA LUNA", " GARCIA LOPEZ"}, "GARCIA LOPEZ", 0, 1},
        ScanCase{"LastByteDiffers", {" GARCIA LOPEY", " GARCIA LOPEZ"}, "GARCIA LOPEZ", 0, 1},
        ScanCase{"TheWholeField", {" ABCDEFGHIJKLMNO"}, "ABCDEFGHIJKLMNO", 0, 0},
        ScanCase{"LongerThanTheValue", {" GARCIA"}, "GARCIA LOPEZ", 0, std::nullopt},
        ScanCase{"FirstByteOnlyMatches", {" GIL", " GOMEZ"}, "GARCIA", 0, std::nullopt},
        ScanCase{"DeletedPassedOver", {"*GARCIA", " GARCIA"}, "GARCIA", 0, 1},
        ScanCase{"DeletedOnlyMatch", {" LOPEZ", "*GARCIA LOPEZ"}, "GARCIA LOPEZ", 0, std::nullopt},
        ScanCase{"FromALaterRecord", {" GARCIA", " LOPEZ", " GARCIA"}, "GARCIA", 1, 2},
        ScanCase{"FromTheEnd", {" GARCIA"}, "GARCIA", 1, std::nullopt},
        ScanCase{"NoRecords", {}, "GARCIA", 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A field whose record ends less than a word after its start: the word would reach into the
// next record, past the last one into what follows the file.
TEST(PrefixScanOfShortRecords, ComparesTheKeyWithoutAWord) {
    const std::string bytes = recordsOf(5, {" ABCX", "*ABCD", " ABCD", " ABDD"});
    const RecordArea area{reinterpret_cast<const unsigned char*>(bytes.data()), 5, 4};
    const PrefixScan abc(area, 1, "ABC");
    EXPECT_EQ(abc.next(0), 0u);
    EXPECT_EQ(abc.next(1), 2u);
    EXPECT_EQ(abc.next(3), std::nullopt);
    EXPECT_EQ(PrefixScan(area, 1, "ABCD").next(0), 2u);
    EXPECT_EQ(PrefixScan(area, 1, "ABD").next(0), 3u);
}

} // namespace
} // namespace marbete::dbase::detail
