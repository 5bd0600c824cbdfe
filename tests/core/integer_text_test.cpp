#include "core/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace marbete;

namespace {

struct IntegerCase {
    const char* name;
    std::string text;
    std::int32_t value;
};

class IntegerText : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerText, ReadsAsTheNumberItWrites) {
    EXPECT_EQ(integerFromText(GetParam().text), GetParam().value);
}

struct NotANumber {
    const char* name;
    std::string text;
};

class IntegerTextIsNotANumber : public ::testing::TestWithParam<NotANumber> {};

TEST_P(IntegerTextIsNotANumber, ReadsAsNothing) {
    EXPECT_EQ(integerFromText(GetParam().text), std::nullopt);
}

auto CaseName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(
    Decimal, IntegerText,
    ::testing::Values(IntegerCase{"Plain", "3", 3}, IntegerCase{"AfterTwoBlanks", "  3", 3},
                      IntegerCase{"PlusSign", "+3", 3}, IntegerCase{"LeadingZeros", "003", 3},
                      IntegerCase{"Zero", "0", 0}, IntegerCase{"MinusZero", "-0", 0},
                      IntegerCase{"Negative", "-2", -2},
                      IntegerCase{"BlanksBeforeSign", "  -2", -2},
                      IntegerCase{"AboveSixteenBits", "65537", 65537},
                      IntegerCase{"Largest", "2147483647", 2147483647},
                      IntegerCase{"Smallest", "-2147483648", INT32_MIN},
                      IntegerCase{"LargestWithManyZeros", "000000000002147483647", 2147483647}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, IntegerText,
    ::testing::Values(
        IntegerCase{"DollarUpperCase", "$1A", 26}, IntegerCase{"SmallXLowerCase", "x1a", 26},
        IntegerCase{"CapitalX", "X1a", 26}, IntegerCase{"ZeroSmallX", "0x1A", 26},
        IntegerCase{"ZeroCapitalX", "0X1A", 26}, IntegerCase{"AfterBlanks", "   $1A", 26},
        IntegerCase{"AllDigitsSetIsMinusOne", "$FFFFFFFF", -1},
        IntegerCase{"LargestPattern", "$7FFFFFFF", 2147483647},
        IntegerCase{"SignBitOnly", "$80000000", INT32_MIN},
        IntegerCase{"LeadingZerosAreFree", "0x0000000012345678", 0x12345678},
        IntegerCase{"ZeroDigit", "$0", 0}, IntegerCase{"MixedCaseDigits", "$aBcDeF", 0xABCDEF}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerTextIsNotANumber,
    ::testing::Values(
        NotANumber{"Empty", ""}, NotANumber{"BlanksOnly", "   "}, NotANumber{"TrailingBlank", "3 "},
        NotANumber{"LeadingTab", "\t3"}, NotANumber{"TrailingTab", "3\t"},
        NotANumber{"BlankAfterSign", "- 3"}, NotANumber{"LoneMinus", "-"},
        NotANumber{"LonePlus", "+"}, NotANumber{"TwoSigns", "+-3"},
        NotANumber{"OneAboveLargest", "2147483648"}, NotANumber{"OneBelowSmallest", "-2147483649"},
        NotANumber{"FarOutOfRange", "99999999999999999999999"}, NotANumber{"Fraction", "1.5"},
        NotANumber{"ThousandsSeparator", "1,000"}, NotANumber{"Exponent", "1e3"},
        NotANumber{"LetterAfterDigits", "3a"}, NotANumber{"LetterBeforeDigits", "C12"},
        NotANumber{"NoBreakSpaceBefore", "\xA0"
                                         "3"},
        NotANumber{"LoneDollar", "$"}, NotANumber{"LoneX", "x"},
        NotANumber{"ZeroXWithoutDigits", "0x"}, NotANumber{"MinusBeforeDollar", "-$1A"},
        NotANumber{"PlusBeforeZeroX", "+0x1A"}, NotANumber{"SignAfterPrefix", "$-1"},
        NotANumber{"NineSignificantHexDigits", "$100000000"}, NotANumber{"NonHexDigit", "$1G"},
        NotANumber{"TrailingBlankAfterHex", "0x1A "}, NotANumber{"TwoPrefixes", "x$1"},
        NotANumber{"DoubleZeroBeforeX", "00x1A"}, NotANumber{"EmbeddedNul", std::string("3\0", 2)}),
    CaseName);

} // namespace
